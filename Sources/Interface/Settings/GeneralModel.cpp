/*
 * Backs the general settings view with the preferences, system state, updates and support mail. A
 * preference setter only writes to Prefs; the view hears of it through the Prefs signals that
 * setSettings() passes on. Without settings the preference getters fall back to empty or default
 * values and the setters do nothing. Disk access and the login item are first read in begin(),
 * posted once settings arrive, and disk access is then reread by a repeating tick(). Measuring
 * keeps these system reads and the login switch from running.
 */
#include "Interface/Settings/GeneralModel.h"

#include "Interface/Controls/ProfileValue.h"
#include "Interface/Controls/Texts.h"
#include "Platform/BuildInfo.h"
#include "Platform/DesktopEntries.h"
#include "Platform/Log.h"
#include "Platform/MainQueue.h"
#include "Platform/Workspace.h"
#include "Ranking/Index.h"
#include "Store/Prefs.h"
#include "Store/SystemState.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrlQuery>

#include <array>
#include <variant>

namespace {

const QString category = QStringLiteral("settings");

// The texts of a choice, marked for translation in the context "GeneralModel" and translated
// where they are shown.
struct Option {
    // The label names the choice in the list; the text explains the one in force.
    const char* label;
    const char* text;
};

// The context has to equal the one in the QT_TRANSLATE_NOOP marks, or the lookup finds nothing and
// the English source text shows.
QString shown(const char* text) {
    return QCoreApplication::translate("GeneralModel", text);
}

Option orderOption(ProfileOrder order) {
    switch (order) {
    case ProfileOrder::smart:
        return {QT_TRANSLATE_NOOP("GeneralModel", "Smart: By Time of Day"),
                QT_TRANSLATE_NOOP("GeneralModel", "Work profiles by day, personal ones in the evening.")};
    case ProfileOrder::mostUsed:
        return {QT_TRANSLATE_NOOP("GeneralModel", "Most Used"),
                QT_TRANSLATE_NOOP("GeneralModel", "The profiles you use most, over the last few weeks.")};
    case ProfileOrder::lastUsed:
        return {QT_TRANSLATE_NOOP("GeneralModel", "Last Used"),
                QT_TRANSLATE_NOOP("GeneralModel", "The profile you used last comes first.")};
    case ProfileOrder::openFirst:
        return {QT_TRANSLATE_NOOP("GeneralModel", "Open Profiles First"),
                QT_TRANSLATE_NOOP("GeneralModel", "Profiles with a window open, then the ones you use most.")};
    case ProfileOrder::alphabetical:
        return {QT_TRANSLATE_NOOP("GeneralModel", "Alphabetical"), QT_TRANSLATE_NOOP("GeneralModel", "By name.")};
    }
    // Reached only by a value outside the enumerators; empty strings rather than null pointers
    // keep shown() usable.
    return {"", ""};
}

Option colourOption(ColourMode mode) {
    switch (mode) {
    case ColourMode::automatic:
        // No desktop here has a setting for telling things apart without colour to follow.
        return {QT_TRANSLATE_NOOP("GeneralModel", "Automatic"),
                QT_TRANSLATE_NOOP("GeneralModel",
                                  "Full colour: this computer's desktop has no setting for fewer colours.")};
    case ColourMode::full:
        return {QT_TRANSLATE_NOOP("GeneralModel", "Full Colour"),
                QT_TRANSLATE_NOOP("GeneralModel",
                                  "Each profile in its own colour; green, red and orange for how things stand.")};
    case ColourMode::colourBlind:
        return {QT_TRANSLATE_NOOP("GeneralModel", "Colour-Blind Friendly"),
                QT_TRANSLATE_NOOP("GeneralModel", "No red against green: blue, orange and yellow, each with an icon.")};
    case ColourMode::fewer:
        return {QT_TRANSLATE_NOOP("GeneralModel", "Fewer Colours"),
                QT_TRANSLATE_NOOP("GeneralModel",
                                  "Grey profiles; icons and labels tell states apart. Blue marks what's picked.")};
    }
    return {"", ""};
}

// The sequence in which orders() offers the choices. A new ProfileOrder needs an entry here to be
// offered and a case in orderOption() to have texts.
constexpr std::array<ProfileOrder, 5> allOrders = {ProfileOrder::smart, ProfileOrder::mostUsed, ProfileOrder::lastUsed,
                                                   ProfileOrder::openFirst, ProfileOrder::alphabetical};

// The value is the raw form that setOrder() and setColours() turn back into the enumerator, so it
// is never translated.
QVariantMap option(const QString& value, const Option& texts) {
    return {{QStringLiteral("value"), value}, {QStringLiteral("label"), shown(texts.label)}};
}

// The application that takes mailto links: the user's choice, else the first that declares it.
std::optional<DesktopEntry> mailApplication() {
    if (auto entry = DesktopEntries::defaultFor(u"x-scheme-handler/mailto"))
        return entry;
    for (DesktopEntry& entry : DesktopEntries::installed()) {
        if (entry.opens(u"mailto"))
            return std::move(entry);
    }
    return std::nullopt;
}

}

GeneralModel::GeneralModel(QObject* parent) : QObject(parent) {
}

// Without settings this refers to a shared empty object, so callers need no null check. A single
// function may be unset as well, which is why each is tested before it is called.
const SettingsModel::Updates& GeneralModel::updates() const {
    static const SettingsModel::Updates none;
    return settings_ ? settings_->facilities().updates : none;
}

void GeneralModel::setSettings(SettingsModel* settings) {
    if (!replaceSettings(settings_, following_, settings))
        return;
    if (settings) {
        Prefs& prefs = settings->prefs();
        // The key code and the modifiers are two preferences but one shortcut, so a change of
        // either raises the same signal.
        const auto shortcut = [this] { emit shortcutChanged(); };
        const auto hidden = [this] { emit hiddenProfilesChanged(); };
        // The connections are gathered in following_, which is handed to replaceSettings() at the
        // next change of settings.
        following_ << connect(&prefs, &Prefs::hotKeyCodeChanged, this, shortcut)
                   << connect(&prefs, &Prefs::hotKeyModsChanged, this, shortcut)
                   << connect(&prefs, &Prefs::profileOrderChanged, this, &GeneralModel::orderChanged)
                   << connect(&prefs, &Prefs::colourModeChanged, this, &GeneralModel::coloursChanged)
                   << connect(&prefs, &Prefs::pageSearchChanged, this, &GeneralModel::pageSearchChanged)
                   << connect(&prefs, &Prefs::hiddenProfilesChanged, this, hidden)
                   // A new index is announced as new tabs.
                   << connect(settings, &SettingsModel::tabsChanged, this, &GeneralModel::profilesChanged);
        if (updates().follow)
            updates().follow(this, [this] { emit updatesChanged(); });
        // Done once per object, so that later settings do not start a second chain of rechecks.
        // Being posted, begin() judges measuring_ and settings_ as they stand when it runs, not as
        // they are here.
        if (!begun_) {
            begun_ = true;
            MainQueue::post(this, [this] { begin(); });
        }
    }
    // Everything the views read here may differ under other settings, so all of it is announced,
    // also when the settings are now null and the fallbacks apply.
    emit settingsChanged();
    emit shortcutChanged();
    emit orderChanged();
    emit coloursChanged();
    emit pageSearchChanged();
    emit profilesChanged();
    emit hiddenProfilesChanged();
    emit updatesChanged();
}

void GeneralModel::setMeasuring(bool measuring) {
    if (measuring == measuring_)
        return;
    measuring_ = measuring;
    emit measuringChanged();
}

void GeneralModel::begin() {
    if (measuring_ || !settings_)
        return;
    diskAccess_ = SystemState::hasFullDiskAccess();
    loginItem_ = SystemState::launchesAtLogin();
    emit diskAccessChanged();
    emit loginChanged();
    // The shell judges shortcuts once the window is made.
    emit shortcutChanged();
    // Starts the chain of rechecks: each schedule() asks for one tick(), and tick() asks for the
    // next.
    schedule();
}

void GeneralModel::schedule() {
    MainQueue::after(this, recheckSeconds, [this] { tick(); });
}

void GeneralModel::tick() {
    // Returning before schedule() ends the chain, so no further check follows.
    if (measuring_)
        return;
    const bool access = SystemState::hasFullDiskAccess();
    // Announced only on a real change, so the views are not refreshed at every recheck.
    if (access != diskAccess_) {
        diskAccess_ = access;
        emit diskAccessChanged();
    }
    schedule();
}

// Null without settings, which callers must check. The object belongs to the settings, so the
// pointer is fetched anew for each use and not stored.
Prefs* GeneralModel::prefs() const {
    return settings_ ? &settings_->prefs() : nullptr;
}

QString GeneralModel::panelText() const {
    // A problem with the current shortcut takes the place of the usual hint. It is asked for at
    // every read, so shortcutChanged has to be emitted whenever the answer may have changed.
    if (const Prefs* p = prefs()) {
        const QString problem = settings_->hotKeyProblem(p->hotKeyCode(), p->hotKeyMods());
        if (!problem.isEmpty())
            return problem;
    }
    return tr("From any app, even when the tray is hidden.");
}

QVariantList GeneralModel::orders() {
    QVariantList result;
    for (const ProfileOrder order : allOrders)
        result.append(option(rawValue(order), orderOption(order)));
    return result;
}

QString GeneralModel::order() const {
    const Prefs* p = prefs();
    return p ? rawValue(p->profileOrder()) : QString();
}

void GeneralModel::setOrder(const QString& value) {
    // A string that names no order is dropped and the preference stays as it was.
    const auto order = profileOrderFromRaw(value);
    if (Prefs* p = prefs(); p && order)
        p->setProfileOrder(*order);
}

QString GeneralModel::orderText() const {
    const Prefs* p = prefs();
    return p ? shown(orderOption(p->profileOrder()).text) : QString();
}

QVariantList GeneralModel::colourModes() {
    QVariantList result;
    for (const ColourMode mode : allColourModes)
        result.append(option(rawValue(mode), colourOption(mode)));
    return result;
}

QString GeneralModel::colours() const {
    const Prefs* p = prefs();
    return p ? rawValue(p->colourMode()) : QString();
}

void GeneralModel::setColours(const QString& value) {
    // As with the order, an unknown string changes nothing.
    const auto mode = colourModeFromRaw(value);
    if (Prefs* p = prefs(); p && mode)
        p->setColourMode(*mode);
}

QString GeneralModel::coloursText() const {
    const Prefs* p = prefs();
    return p ? colourModeText(p->colourMode()) : QString();
}

QString GeneralModel::colourModeText(ColourMode mode) {
    return shown(colourOption(mode).text);
}

bool GeneralModel::pageSearch() const {
    const Prefs* p = prefs();
    return p && p->pageSearch();
}

void GeneralModel::setPageSearch(bool on) {
    if (Prefs* p = prefs())
        p->setPageSearch(on);
}

QVariantList GeneralModel::profiles() const {
    QVariantList result;
    // No settings or no index yet gives an empty list; the profilesChanged signal makes the views
    // read again once there is one.
    const auto index = settings_ ? settings_->index() : nullptr;
    if (!index)
        return result;
    // The key is the one that hiddenProfiles() lists and showProfile() takes, so a view can match
    // a row to its hidden state.
    for (const ProfilePtr& profile : index->profiles())
        result.append(QVariantMap{{QStringLiteral("key"), profile->key()},
                                  {QStringLiteral("profile"), QVariant::fromValue(ProfileValue(profile))},
                                  {QStringLiteral("name"), profile->name()},
                                  {QStringLiteral("browser"), profile->browser().name()}});
    return result;
}

QVariantList GeneralModel::hiddenProfiles() const {
    QVariantList result;
    if (const Prefs* p = prefs()) {
        for (const QString& key : p->hiddenProfiles())
            result.append(key);
    }
    return result;
}

// Stores the hidden profiles, so showing one removes its key. In here the parameter covers the
// translating function shown() of this file.
void GeneralModel::showProfile(const QString& key, bool shown) {
    Prefs* p = prefs();
    if (!p)
        return;
    // A copy is changed and then written back whole, so the change passes through the Prefs
    // setter.
    TextSet hidden = p->hiddenProfiles();
    if (shown)
        hidden.remove(key);
    else
        hidden.insert(key);
    p->setHiddenProfiles(hidden);
}

void GeneralModel::setLoginItem(bool on) {
    if (measuring_)
        return;
    // Keeps what the call returns rather than the wish in `on`. The signal goes out even when the
    // value is the same, so that a switch already flipped in the view can return to it.
    loginItem_ = SystemState::switchLaunchAtLogin(on, loginProblem_);
    emit loginChanged();
}

// The gate for the updater calls below: with no settings, no running function or one that answers
// false, updates count as off and nothing is passed on.
bool GeneralModel::updatesOn() const {
    return updates().running && updates().running();
}

bool GeneralModel::checksAutomatically() const {
    return updatesOn() && updates().checksAutomatically && updates().checksAutomatically();
}

void GeneralModel::setChecksAutomatically(bool on) {
    if (updatesOn() && updates().setChecksAutomatically)
        updates().setChecksAutomatically(on);
    // The switch shows the controller's value again.
    emit updatesChanged();
}

void GeneralModel::checkNow() {
    if (updatesOn() && updates().checkNow)
        updates().checkNow();
}

// Without an updater to ask, the version reads "dev", which then also appears in the version line
// and the support mail's subject.
QString GeneralModel::version() const {
    return updates().version ? updates().version() : QStringLiteral("dev");
}

QString GeneralModel::versionLine() const {
    return Texts::fill(tr("Version %1. Updates are downloaded from %2 and signed."),
                       {version(), QString(BuildInfo::makerDomain)});
}

QString GeneralModel::supportLine() const {
    return Texts::fill(tr("Questions, or a link that went to the wrong profile: %1."),
                       {QString(BuildInfo::supportAddress)});
}

// Builds a mailto link whose subject is the program's name, a space and the version. Setting it
// through QUrlQuery leaves the escaping to Qt.
QUrl GeneralModel::supportLink(const QString& version) {
    QUrl link;
    link.setScheme(QStringLiteral("mailto"));
    link.setPath(BuildInfo::supportAddress);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QString(BuildInfo::name) + u' ' + version);
    link.setQuery(query);
    return link;
}

void GeneralModel::emailSupport() {
    // Fully encoded, because the link leaves the program as plain text: the space in the subject
    // becomes %20.
    const QString link = supportLink(version()).toString(QUrl::FullyEncoded);
    const auto mail = mailApplication();
    // Stays empty when the mail application starts, which clears a message left by an earlier
    // attempt.
    QString problem;
    if (!mail) {
        Log::error(category, QStringLiteral("no application here takes mail links"));
        problem =
            Texts::fill(tr("No program here opens mail links. Write to %1; Copy Address puts it on the clipboard."),
                        {QString(BuildInfo::supportAddress)});
    } else {
        // The link goes to the entry found above by its file, so a failure can be reported under
        // that application's name.
        const Workspace::Result result = Workspace::current()->openUrls({link}, mail->file);
        if (const auto* error = std::get_if<Workspace::Error>(&result)) {
            Log::error(category, QStringLiteral("the mail application did not start: ") + error->description);
            problem = Texts::fill(
                tr("%1 didn't start. Write to %2; Copy Address puts it on the clipboard."),
                {mail->name.isEmpty() ? tr("Your mail program") : mail->name, QString(BuildInfo::supportAddress)});
        }
    }
    // The same failure twice in a row changes nothing and emits no signal.
    if (problem != mailProblem_) {
        mailProblem_ = problem;
        emit mailProblemChanged();
    }
}

void GeneralModel::copySupportAddress() const {
    QGuiApplication::clipboard()->setText(BuildInfo::supportAddress);
}

void GeneralModel::runSetup() const {
    if (settings_)
        settings_->runSetup();
}
