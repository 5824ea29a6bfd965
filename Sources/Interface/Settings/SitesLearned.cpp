// The Sites tab's list of learned picks.

#include "Interface/Controls/Texts.h"
#include "Interface/Settings/LearnedList.h"
#include "Interface/Settings/SitesModel.h"
#include "Platform/Clock.h"
#include "Store/Prefs.h"

// Null has four causes here: no settings, no steady pick, a rule the user already has, or a steady
// key that no profile of the index carries. learnedRows takes the button's text from this method
// and makeRule the profile it stores, so what the button offers and what is stored follow the same
// test.
ProfilePtr SitesModel::steadyProfile(const LearnedSite& site) const {
    const Prefs* preferences = prefs();
    const std::optional<QString> key = site.steady();
    // Only the user's own rule hides the button: an organisation's rule may name another profile.
    if (!preferences || !key || preferences->rules().contains(site.site))
        return nullptr;
    return withKey(profiles(), *key);
}

QVariantList SitesModel::learnedRows() const {
    const Prefs* preferences = prefs();
    if (!preferences)
        return {};
    // The profiles and the time are read once before the loop, so the rows are matched against one
    // list and their ages count from one moment.
    const std::vector<ProfilePtr> all = profiles();
    const double now = Clock::now();
    QVariantList rows;
    for (const LearnedSite& site : preferences->learnedSites()) {
        QVariantList picks;
        // A row shows the first two picks in the stored order. With five picks the loop stops
        // after two and "more" below says +3, so this limit and the numbers 3 and 2 there must
        // change together.
        for (qsizetype i = 0; i < std::min<qsizetype>(2, site.picks.size()); ++i) {
            const LearnedSite::Pick& pick = site.picks[i];
            // A pick whose profile is gone keeps its place: the fields come back empty and warn
            // carries the text to show instead.
            const ProfilePtr profile = withKey(all, pick.profile);
            QVariantMap line = profileFields(profile);
            line.insert(QStringLiteral("key"), pick.profile);
            line.insert(QStringLiteral("warn"), profile ? QString() : gone());
            line.insert(QStringLiteral("picked"), pick.picks >= 1 ? tr("picked %n×", nullptr, pick.picks) : QString());
            line.insert(QStringLiteral("undone"), pick.undos >= 1 ? tr("undone %n×", nullptr, pick.undos) : QString());
            picks.append(line);
        }
        QString age = LearnedList::ago(site.last, now);
        if (!site.apps.isEmpty())
            age = Texts::fill(tr("%1 · from %2"), {age, site.apps.join(QStringLiteral(", "))});
        const ProfilePtr steady = steadyProfile(site);
        rows.append(QVariantMap{
            {QStringLiteral("site"), site.site},
            {QStringLiteral("tile"), Texts::initial(site.site)},
            {QStringLiteral("age"), age},
            {QStringLiteral("picks"), picks},
            {QStringLiteral("more"),
             site.picks.size() >= 3 ? tr("+%n more", nullptr, int(site.picks.size() - 2)) : QString()},
            {QStringLiteral("rule"),
             steady ? Texts::fill(tr("Always open %1 in %2"), {site.site, steady->name()}) : QString()},
            {QStringLiteral("forget"), Texts::fill(tr("Forget %1"), {site.site})},
        });
    }
    return rows;
}

QString SitesModel::learnedHeader() const {
    const Prefs* preferences = prefs();
    const qsizetype count = preferences ? preferences->learnedSites().size() : 0;
    if (count >= 2)
        return tr("Learned from your choices · %n sites", nullptr, int(count));
    return tr("Learned from your choices");
}

QString SitesModel::learnedNote() const {
    const Prefs* preferences = prefs();
    const bool any = preferences && !preferences->learnedSites().isEmpty();
    return any ? tr("Kept on this computer. A choice counts half after two months.") : tr("Kept on this computer.");
}

// Looks the site up afresh instead of relying on what the row showed. If the profile has gone or a
// rule was added since, steadyProfile gives null and nothing is stored. The return also ends the
// walk over the learned list right after setRule.
void SitesModel::makeRule(const QString& site) {
    Prefs* preferences = prefs();
    if (!preferences)
        return;
    for (const LearnedSite& each : preferences->learnedSites()) {
        if (each.site == site) {
            if (const ProfilePtr profile = steadyProfile(each))
                preferences->setRule(site, *profile);
            return;
        }
    }
}

// Emits nothing itself: a redraw comes from the preferences' signals, which setSettings ties to
// changed.
void SitesModel::forget(const QString& site) {
    if (Prefs* preferences = prefs())
        preferences->forget(site);
}

void SitesModel::forgetAll() {
    if (Prefs* preferences = prefs())
        preferences->setLearned({});
}
