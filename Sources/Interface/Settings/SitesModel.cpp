/*
 * Turns the preferences' rules and the settings' index into rows for the view, and carries the
 * view's edits back to the preferences. Both are reached through settings_ on each call; without
 * settings, prefs() gives null and profiles() an empty list, so the methods check for that first.
 * Edits to the rules emit nothing here: the preferences' signals, connected in setSettings, come
 * back as changed. Importing leaves the main thread to read and match the file, then returns to it
 * to merge, with importing_ holding off a second import meanwhile.
 */
#include "Interface/Settings/SitesModel.h"

#include "Base/Dates.h"
#include "Base/Text.h"
#include "Interface/Controls/ProfileValue.h"
#include "Interface/Controls/Texts.h"
#include "Interface/Settings/SettingsModel.h"
#include "Platform/MainQueue.h"
#include "Ranking/Index.h"
#include "Store/Prefs.h"
#include "Store/RulesTransfer.h"

#include <QThreadPool>

#include <algorithm>
#include <cmath>

SitesModel::SitesModel(QObject* parent) : QObject(parent) {
}

void SitesModel::setSettings(SettingsModel* settings) {
    // following_ holds the connections made for the former settings, so it is handed over together
    // with the old pointer. A false answer ends the call before anything is connected or
    // announced.
    if (!replaceSettings(settings_, following_, settings))
        return;
    // Null settings connect nothing, but both signals below still go out, so the view reads its
    // lists again and finds them empty.
    if (settings) {
        const auto redraw = [this] { emit changed(); };
        Prefs& prefs = settings->prefs();
        // The tabs follow the index: a new index is announced as new tabs.
        following_ << connect(settings, &SettingsModel::tabsChanged, this, redraw)
                   << connect(&prefs, &Prefs::rulesChanged, this, redraw)
                   << connect(&prefs, &Prefs::ruleDatesChanged, this, redraw)
                   << connect(&prefs, &Prefs::appRulesChanged, this, redraw)
                   << connect(&prefs, &Prefs::learnedChanged, this, redraw);
    }
    emit settingsChanged();
    emit changed();
}

// settings_ is a QPointer and turns null when the settings object is destroyed, so this gives null
// then instead of a dangling address. The pointer is fetched anew by each method and not kept.
Prefs* SitesModel::prefs() const {
    return settings_ ? &settings_->prefs() : nullptr;
}

// Returned by value, so a caller can hold on to the list while the index is replaced; importRules
// hands such a copy to its worker.
std::vector<ProfilePtr> SitesModel::profiles() const {
    const auto index = settings_ ? settings_->index() : nullptr;
    return index ? index->profiles() : std::vector<ProfilePtr>();
}

QSet<QString> SitesModel::browserIDs() const {
    QSet<QString> result;
    if (const auto index = settings_ ? settings_->index() : nullptr) {
        for (const BrowserPtr& browser : index->browsers())
            result.insert(browser->bundleID());
    }
    return result;
}

QString SitesModel::day(double time) {
    // The rules file stores 0 for a rule without a date.
    return std::isfinite(time) && time > 0 ? Dates::dayMonthYear(time) : QString();
}

// Null means that no profile carries the key, which is how rows and rules learn that a profile is
// gone. The list is a parameter so that a caller with many keys can fetch it once.
ProfilePtr SitesModel::withKey(const std::vector<ProfilePtr>& profiles, const QString& key) {
    for (const ProfilePtr& profile : profiles) {
        if (profile->key() == key)
            return profile;
    }
    return nullptr;
}

// Both branches fill the same three keys, so a row has them with or without a profile. Callers add
// their own keys to the returned map.
QVariantMap SitesModel::profileFields(const ProfilePtr& profile) {
    if (!profile)
        return {{QStringLiteral("profile"), QVariant::fromValue(ProfileValue())},
                {QStringLiteral("name"), QString()},
                {QStringLiteral("browser"), QString()}};
    return {{QStringLiteral("profile"), QVariant::fromValue(ProfileValue(profile))},
            {QStringLiteral("name"), profile->name()},
            {QStringLiteral("browser"), Texts::fill(tr(" · %1"), {profile->browser().name()})}};
}

QString SitesModel::gone() {
    return tr("A profile that no longer exists");
}

QVariantList SitesModel::profileEntries() const {
    QVariantList result;
    for (const ProfilePtr& profile : profiles()) {
        result.append(QVariantMap{
            {QStringLiteral("key"), profile->key()},
            {QStringLiteral("label"), Texts::fill(tr("%1 · %2"), {profile->name(), profile->browser().name()})},
        });
    }
    return result;
}

// With user rules for a and b and managed rules for b and c, the user's keys give a and b, and the
// loop adds c alone, because b is already there. The sort comes last since the appended sites
// break the order of the keys.
QStringList SitesModel::ruleSites() const {
    const Prefs* preferences = prefs();
    if (!preferences)
        return {};
    QStringList sites = preferences->rules().keys();
    const TextMap managed = preferences->managedRules();
    for (auto each = managed.begin(); each != managed.end(); ++each) {
        if (!preferences->rules().contains(each.key()))
            sites.append(each.key());
    }
    std::sort(sites.begin(), sites.end(), Text::plainLess);
    return sites;
}

QVariantList SitesModel::ruleRows() const {
    const Prefs* preferences = prefs();
    if (!preferences)
        return {};
    const std::vector<ProfilePtr> all = profiles();
    const TextMap managed = preferences->managedRules();
    QVariantList rows;
    for (const QString& site : ruleSites()) {
        bool organization = false;
        bool unmatched = false;
        QString wanted;
        // Decides whose row this is when the organisation names a profile for the site. If its
        // value fits a profile, the row is the organisation's, even beside a rule of the user's.
        // If it fits none and the user has a rule, the row is the user's. If it fits none and
        // there is no user rule, the row is the organisation's and carries a warning.
        if (const auto value = managed.constFind(site); value != managed.constEnd()) {
            wanted = *value;
            unmatched = std::none_of(all.begin(), all.end(),
                                     [&wanted](const ProfilePtr& each) { return Prefs::matches(*each, wanted); });
            organization = !unmatched || !preferences->rules().contains(site);
        }
        // No value and a null profile are treated alike from here on: the row has no profile to
        // show.
        const ProfilePtr profile = preferences->ruleProfile(site, all).value_or(nullptr);
        // An organisation's value that fits nothing leaves the profile fields empty whatever
        // ruleProfile gave, so the warning does not stand beside a profile.
        QVariantMap row = profileFields(organization && unmatched ? nullptr : profile);
        row.insert(QStringLiteral("site"), site);
        row.insert(QStringLiteral("tile"), Texts::initial(site));
        row.insert(QStringLiteral("owner"), organization ? QStringLiteral("organization") : QStringLiteral("user"));
        // The organisation's case is tested first because it can quote the value it wanted;
        // another row without a profile gets the general text.
        QString warn;
        if (organization && unmatched)
            warn = Texts::fill(tr("No profile here fits “%1”"), {wanted});
        else if (!profile)
            warn = gone();
        row.insert(QStringLiteral("warn"), warn);
        // A site without a stored date reads as 0, which day() turns into an empty text.
        row.insert(QStringLiteral("added"),
                   organization ? tr("Your organization") : day(preferences->ruleDates().value(site, 0)));
        rows.append(row);
    }
    return rows;
}

// Counts the joint list, so a site with both a user's and an organisation's rule counts once, as
// it has one row.
QString SitesModel::countNote() const {
    const qsizetype count = ruleSites().size();
    if (count == 0)
        return {};
    if (count == 1)
        return tr("1 rule · a rule beats the ranking for every link to that site.");
    return tr("%n rules · a rule beats the ranking for every link to that site.", nullptr, int(count));
}

// Checks only that some profile key is chosen, not that the profile still exists; addSiteRule
// looks that up when storing.
bool SitesModel::canAddSite(const QString& text, const QString& profileKey) const {
    return Prefs::ruleSite(text).has_value() && !profileKey.isEmpty();
}

// The rule is stored under the site that ruleSite reads from the text, not under the text as
// typed. A false result means that the preferences were left as they were.
bool SitesModel::addSiteRule(const QString& text, const QString& profileKey) {
    Prefs* preferences = prefs();
    const std::optional<QString> site = Prefs::ruleSite(text);
    if (!preferences || !site)
        return false;
    // The index may have been rebuilt without the chosen profile: nothing is stored then.
    const ProfilePtr profile = withKey(profiles(), profileKey);
    if (!profile)
        return false;
    preferences->setRule(*site, *profile);
    return true;
}

void SitesModel::removeRule(const QString& site) {
    if (Prefs* preferences = prefs())
        preferences->removeRule(site);
}

namespace {

// A static inside the function is made on first use, and the reference lets the setter and
// importRules share it. An empty function stands for the thread pool.
std::function<void(std::function<void()>)>& backgroundForTesting() {
    static std::function<void(std::function<void()>)> run;
    return run;
}

}

void SitesModel::setBackgroundForTesting(std::function<void(std::function<void()>)> run) {
    backgroundForTesting() = std::move(run);
}

QVariant SitesModel::exportRules() const {
    const Prefs* preferences = prefs();
    if (!preferences)
        return {};
    const std::optional<QString> message =
        RulesTransfer::exportRules(settings_->facilities().rulesDialogs, *preferences, profiles());
    return message ? QVariant(*message) : QVariant();
}

QVariant SitesModel::importRules() {
    // Tested before the dialog opens, so asking again during an import shows no second dialog.
    if (!prefs() || importing_)
        return {};
    const auto& open = settings_->facilities().rulesDialogs.open;
    // A missing dialog function counts as a cancelled dialog.
    const std::optional<QString> path = open ? open() : std::nullopt;
    if (!path)
        return {};
    // Raised only once a path is chosen, so a cancelled dialog has no flag to take back.
    importing_ = true;
    emit importingChanged();
    // A file of a hundred thousand entries takes a while to read and match; the window keeps
    // drawing meanwhile, and only the merge runs here.
    const QPointer<SitesModel> self(this);
    // The worker gets copies of the profiles and the path and reads no member of the model. self
    // is merely carried through it and tested in the posted function on the main thread. The
    // prepared result sits in a shared pointer, so copying the posted function does not copy the
    // result.
    const auto work = [self, profiles = profiles(), path = *path] {
        auto prepared = std::make_shared<const RulesTransfer::Prepared>(RulesTransfer::prepareImport(profiles, path));
        MainQueue::post([self, prepared] {
            if (!self)
                return;
            // Lowered before the preferences are looked for, so the import also ends when the
            // settings have gone meanwhile; in that case nothing is merged and transferred is not
            // sent.
            self->importing_ = false;
            emit self->importingChanged();
            if (Prefs* preferences = self->prefs())
                emit self->transferred(RulesTransfer::finishImport(*preferences, *prepared));
        });
    };
    if (backgroundForTesting())
        backgroundForTesting()(work);
    else
        QThreadPool::globalInstance()->start(work);
    return {};
}
