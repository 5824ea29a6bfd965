/*
 * Takes links through a store while routing is switched off and on again, then through the
 * hold-to-choose, private-window and hidden-profile settings, and reports each expectation with
 * check. Both routines work on the one Store and Prefs that Ideas carries, so a step starts from
 * whatever the step before left behind, and the order of steps matters. Effects that may arrive
 * later are awaited with a time limit before they are checked. Settings flipped on the way are put
 * back: routing and hold-to-ask end on, and no profile stays hidden.
 */
#include "Base/Paths.h"
#include "Interface/Controls/A11y.h"
#include "Platform/Clock.h"
#include "Platform/UserDefaults.h"
#include "SelfTest/Ideas.h"
#include "SelfTest/SelfTest.h"
#include "Shell/Panel.h"

#include <algorithm>

namespace SelfTest {

namespace {

// Compares pointers, not contents: another object describing the same profile would not be found.
bool holds(const std::vector<ProfilePtr>& profiles, const ProfilePtr& profile) {
    return std::find(profiles.begin(), profiles.end(), profile) != profiles.end();
}

}

void routingOffChecks(Ideas& ideas) {
    Store& store = ideas.store;
    Prefs& prefs = ideas.prefs;

    prefs.setRoutingOff(true);
    // Read before the link goes through, so that an unchanged value afterwards shows no profile
    // was opened. The check on a profile picked in the panel uses the same value the other way
    // round.
    const std::optional<double> kept = openedAt(store);
    std::optional<Choice> got = ideas.route(secondPull, slack);
    // An empty result alone would also fit a link that was dropped, so lastPlain has to carry the
    // very URL that was passed in.
    check(QStringLiteral("with routing off a link opens in your browser as it is: no profile picked, no picker, no "
                         "notice"),
          !got && openedAt(store) == kept && store.mode() == Mode(Modes::Home{}) && store.lastPlain
              && store.lastPlain->url == secondPull && !store.problem(),
          [&] {
              return QString::number(ideas.toasts->size()) + QStringLiteral(" notices, ") + describe(store.mode())
                  + QStringLiteral(", plain ") + (store.lastPlain ? store.lastPlain->url : QStringLiteral("nothing"));
          });

    const std::optional<QString> off = store.browserLinksOff();
    check(QStringLiteral("…the panel says so, and why links clicked in a browser stay"),
          store.lastRoute() && store.lastRoute()->endsWith(QStringLiteral("routing is off")) && off
              && off->contains(QStringLiteral("Routing is turned off")),
          [&] { return store.lastRoute().value_or(QStringLiteral("-")); });

    // The callback holds its own share of this string, so writing to it stays valid even if the
    // answer comes after the wait below has given up and this function has returned.
    auto stay = std::make_shared<QString>();
    store.browserLink(
        QStringLiteral("https://www.notion.so/acme/Roadmap"), QStringLiteral("https://github.com/acme"),
        ideas.work->key(), std::nullopt, false, Clock::now() + 1e9, [] {}, [] {},
        [stay](const Store::BrowserLinkResult& result) {
            if (!result.isMoved())
                *stay = result.why;
        });
    // The string stays empty both when no answer has come and when the link was moved, so either
    // case runs out the two seconds and fails the check.
    waitUntil([&] { return !stay->isEmpty(); }, 2);
    check(QStringLiteral("…a link clicked in a browser stays where it is"),
          stay->contains(QStringLiteral("routing is turned off")), [&] { return *stay; });

    // An explicit choice still has to work with routing off. lastOpened could be left from an
    // earlier opening, so the opening time must also differ from the one kept at the start.
    store.openChoice(Choice::of(ideas.personal, secondPull, QString()), false, false);
    check(QStringLiteral("…a profile picked in the panel still opens"),
          store.lastOpened && store.lastOpened->choice.profile == ideas.personal && openedAt(store) != kept);

    {
        // A second Prefs on the same suite plays the relaunched application: it has to learn the
        // setting from what was stored, not from the first object. The menu titles are still taken
        // from the running prefs.
        const Prefs relaunched(std::make_shared<UserDefaults>(suite, Paths::preferences()));
        check(QStringLiteral("…and it stays off after a relaunch"),
              relaunched.routingOff() && menuTitles(prefs).contains(QStringLiteral("Turn Routing On")),
              [&] { return describe(menuTitles(prefs)); });
    }

    // Routing has to be on again before the panel's switch is tried, because the first press there
    // is expected to turn it off.
    prefs.setRoutingOff(false);
    got = ideas.route(firstPull, slack);
    check(QStringLiteral("turned on again, links route"), got && got->profile == ideas.work,
          [&] { return Ideas::nameOf(got); });

    Panel& panel = *ideas.run.panel;
    const QString routingSwitch = QStringLiteral("Route links to the right profile");
    // The switch is looked up by its label in the panel, so the home view is shown and given time
    // to settle before the press.
    store.showHome();
    settle(panel);
    const bool pressed = A11y::press(routingSwitch, &panel);
    waitUntil([&] { return prefs.routingOff(); }, 1);
    // Both values are reported, which tells a switch that could not be pressed from one that was
    // pressed without effect.
    check(QStringLiteral("the switch in the panel's footer turns routing off"), pressed && prefs.routingOff(), [&] {
        const auto text = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
        return QStringLiteral("pressed: ") + text(pressed) + QStringLiteral(", off: ") + text(prefs.routingOff());
    });
    audit(panel, QStringLiteral("routing off, in the panel"));
    // The label is the same in both states, so the same text finds the switch again and the second
    // press undoes the first.
    A11y::press(routingSwitch, &panel);
    waitUntil([&] { return !prefs.routingOff(); }, 1);
    check(QStringLiteral("…and on again"), !prefs.routingOff());
}

void holdChecks(Ideas& ideas) {
    Store& store = ideas.store;
    Prefs& prefs = ideas.prefs;
    const ProfilePtr& client = ideas.client;

    // Drops the learned picks for this one site and keeps those for others. The filtered copy is
    // set as a whole, since changing the local list alone would not reach the preferences.
    QList<Learned> learned = prefs.learned();
    learned.removeIf([](const Learned& pick) { return pick.site == githubSite; });
    prefs.setLearned(learned);

    bool picker = ideas.asked(firstPull);
    check(QStringLiteral("a link clicked with ⇧ held gets the picker, though a rule says where it goes"),
          picker && store.pickSource() == QStringLiteral("Slack"), [&] {
              return describe(store.mode()) + QStringLiteral(", ") + QString::number(ideas.toasts->size())
                  + QStringLiteral(" notices");
          });

    // The same call now has to route instead of ask: no picker, and a toast whose profile is the
    // work one.
    prefs.setHoldToAsk(false);
    picker = ideas.asked(firstPull);
    check(QStringLiteral("…not with “Hold ⇧ to choose the profile” off"),
          !picker && !ideas.toasts->isEmpty() && ideas.toasts->last().profile == ideas.work,
          [&] { return describe(store.mode()); });

    prefs.setHoldToAsk(true);
    store.showHome();
    // Learned picks are emptied before the private opening, so that anything found in the list
    // afterwards must have come from it.
    prefs.setLearned({});
    store.pick(firstPull, nullptr, std::nullopt);
    waitUntil([&] { return !store.choices().isEmpty(); }, 1);
    // Asks for a rule on purpose. Without this, finding no rule after the private opening would
    // prove nothing.
    store.setAlwaysUse(true);
    store.openChoice(Choice::of(ideas.personal, firstPull, QString()), false, true);
    check(QStringLiteral("⇧ opens the link in a private window of the profile"),
          store.lastOpened && store.lastOpened->choice.privately && store.lastOpened->choice.profile == ideas.personal
              && store.lastRoute() && store.lastRoute()->endsWith(QStringLiteral("private window")),
          [&] { return store.lastRoute().value_or(QStringLiteral("-")); });

    check(QStringLiteral("…and nothing is learned from it, nor a rule made"),
          prefs.learned().isEmpty() && !prefs.rules().contains(githubSite), [&] {
              return QString::number(prefs.learned().size()) + QStringLiteral(" learned, rule ")
                  + prefs.rules().value(githubSite, QStringLiteral("none"));
          });

    // Made only where the index holds a Safari profile; elsewhere this check is left out, not
    // failed.
    if (const IndexPtr& index = store.index()) {
        const auto& all = index->profiles();
        const auto safari = std::find_if(all.begin(), all.end(), [](const ProfilePtr& profile) {
            return profile->browser().family() == Family::safari;
        });
        if (safari != all.end()) {
            // The same private request as before, but the recorded choice must come back with its
            // private flag cleared.
            store.openChoice(Choice::of(*safari, firstPull, QString()), false, true);
            check(QStringLiteral("…Safari has no private window to ask for: a normal one"),
                  store.lastOpened && !store.lastOpened->choice.privately);
        }
    }
    prefs.setLearned({});
    store.showHome();

    // Taken while the client profile is still shown, and the yardstick for the three counts below.
    // With 5 profiles, the panel and the picker must each show 4 while it is hidden, and the panel
    // 5 again at the end.
    const size_t count = store.profiles().size();
    prefs.setHiddenProfiles({client->key()});
    waitUntil([&] { return !holds(store.profiles(), client); }, 3);
    check(QStringLiteral("a hidden profile has no tile in the panel"),
          store.profiles().size() == count - 1 && !holds(store.profiles(), client),
          [&] { return names(store.profiles()); });

    // The site must be one the hidden profile has no history with, as the check covers only that
    // case.
    store.pick(QStringLiteral("https://unvisited.example.org/"), nullptr, std::nullopt);
    waitUntil([&] { return !store.choices().isEmpty(); }, 1);
    const QList<Choice>& choices = store.choices();
    check(QStringLiteral("…and no card in the picker for a site it never used"),
          std::none_of(choices.begin(), choices.end(), [&](const Choice& choice) { return choice.profile == client; })
              && size_t(choices.size()) == count - 1,
          [&] {
              std::vector<ProfilePtr> shown;
              for (const Choice& choice : store.choices())
                  shown.push_back(choice.profile);
              return names(shown);
          });

    // The rule is set while the profile is still hidden: hiding takes it out of the lists, not out
    // of routing. It is removed right after the check so that it cannot steer later links.
    prefs.setRule(githubSite, *client);
    const std::optional<Choice> got = ideas.route(firstPull);
    check(QStringLiteral("…but a rule still sends links there"), got && got->profile == client,
          [&] { return Ideas::nameOf(got); });
    prefs.removeRule(githubSite);

    prefs.setHiddenProfiles({});
    waitUntil([&] { return holds(store.profiles(), client); }, 3);
    check(QStringLiteral("shown again, its tile is back"),
          store.profiles().size() == count && holds(store.profiles(), client), [&] {
              // Sorted so that the text reads the same in whatever order the hidden keys are
              // handed out.
              QStringList hidden(prefs.hiddenProfiles().begin(), prefs.hiddenProfiles().end());
              hidden.sort();
              return names(store.profiles()) + QStringLiteral(", hidden ") + describe(hidden);
          });
    store.showHome();
}

}
