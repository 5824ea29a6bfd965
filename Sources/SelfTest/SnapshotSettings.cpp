/*
 * Pictures the settings one tab at a time over the run's own store and preferences, filling in
 * rules and learned picks when the Sites tab's turn comes. One QML component serves all the shots,
 * while models and items are made afresh for each. Tabs after Sites are drawn with its entries in
 * place, and the crowded Sites picture is taken last because it adds many more.
 */
#include "Interface/QmlModule.h"
#include "Interface/Settings/SettingsModel.h"
#include "Platform/Clock.h"
#include "SelfTest/Snapshot.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <memory>
#include <vector>

namespace Snapshot {

namespace {

// The sites the Sites tab is shown with: two rules, news read in two profiles, the weather.
const QString ruleForFirst = QStringLiteral("figma.com");
const QString ruleForLast = QStringLiteral("notion.so");
const QString news = QStringLiteral("nytimes.com");
const QString otherNews = QStringLiteral("theguardian.com");
const QString weather = QStringLiteral("weather.com");

// One pick appended through the preferences' own setter, which keeps only the newest.
void learn(Prefs& prefs, const QString& site, const std::optional<QString>& source, const Profile& profile,
           double weight) {
    // New picks go on the end, so when the list is over the limit mid starts at the excess and
    // drops that many from the front: one too many, and the first goes.
    QList<Learned> learned = prefs.learned();
    learned.append(Learned{site, source, profile.key(), weight, Clock::now(), std::nullopt});
    if (learned.size() > Learned::keepAtMost)
        learned = learned.mid(learned.size() - Learned::keepAtMost);
    prefs.setLearned(learned);
}

// The list must not be empty: front and back need an element, and the remainder needs a size above
// zero. With one profile 1 % 1 is 0, so all three references name the same profile; with two or
// more the index is 1.
void sitesSetUp(Prefs& prefs, const Store::Profiles& profiles) {
    const Profile& first = *profiles.front();
    const Profile& last = *profiles.back();
    const Profile& secondOrFirst = *profiles[1 % profiles.size()];
    prefs.setRule(ruleForFirst, first);
    prefs.setRule(ruleForLast, last);
    for (int time = 0; time < 3; ++time)
        learn(prefs, news, std::nullopt, first, 1);
    learn(prefs, otherNews, QStringLiteral("Slack"), secondOrFirst, 1);
    learn(prefs, otherNews, std::nullopt, last, -1);
    learn(prefs, weather, QStringLiteral("Mail"), last, 1);
}

}

void settingsScenes(Shots& shots, const QStringList& tabs) {
    Prefs& prefs = shots.prefs();
    Store& store = shots.store();

    // A settings view of the main store started at a tab; its model lives until the shot is
    // written.
    QQmlComponent component(&shots.engine(), QmlModule::url(u"Settings/SettingsView.qml"));
    std::vector<std::unique_ptr<SettingsModel>> models;
    const auto settingsShot = [&](const QString& name, const QString& tab) {
        shots.shot(name, [&](QQmlEngine&) -> QQuickItem* {
            auto model = std::make_unique<SettingsModel>(store, prefs, [] {});
            QQuickItem* item =
                made(component,
                     {{QStringLiteral("settings"), QVariant::fromValue(model.get())}, {QStringLiteral("start"), tab}});
            // Kept only when there is an item to use it. shot calls this twice, so two models
            // gather here; moving the pointer leaves the model where it is, and the item's plain
            // pointer to it stays good.
            if (item)
                models.push_back(std::move(model));
            return item;
        });
        // By now shot has deleted both items, so no view outlives its model.
        models.clear();
    };

    for (const QString& tab : tabs) {
        if (tab == QLatin1String("Sites") && !store.profiles().empty())
            sitesSetUp(prefs, store.profiles());
        settingsShot(QStringLiteral("settings-") + tab.toLower(), tab);
    }

    if (store.profiles().empty())
        return;
    // Fourteen hosts, site1.example to site14.example, join the picks already there. After one
    // Sites setup on an empty list that makes 6 + 14 = 20, if the limit allows.
    const Profile& first = *store.profiles().front();
    for (int host = 1; host <= 14; ++host)
        learn(prefs, QStringLiteral("site%1.example").arg(host), std::nullopt, first, 1);
    settingsShot(QStringLiteral("settings-sites-many"), QStringLiteral("Sites"));
    // Empties the whole learned list, including the picks from the Sites setup; the two rules
    // stay.
    prefs.setLearned({});
}

}
