#pragma once

#include "DesktopApps/DesktopApp.h"
#include "SelfTest/Families.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The ideas group of the self-test: what a user sees of rules, routing off, holding ⇧, hidden
// profiles, desktop apps, the rules file, the program's own links and the Shortcuts lookup.
struct ProfileEntity;

namespace SelfTest {

// What the group keeps from its start to its end.
struct Ideas {
    explicit Ideas(Run& of) : run(of), store(*of.store), prefs(*of.prefs) {}

    Run& run;
    Store& store;
    Prefs& prefs;
    // Every choice the store asks to show as a notice during the latest routing call.
    std::shared_ptr<QList<Choice>> toasts = std::make_shared<QList<Choice>>();
    // Every desktop-app offer or notice, from the desktop music family on.
    std::shared_ptr<QList<Store::AppOffer>> offers = std::make_shared<QList<Store::AppOffer>>();
    ProfilePtr work;
    ProfilePtr personal;
    ProfilePtr client;

    // Routes the link from the home view as a click would (from the app, when given, or copied);
    // the last notice shown, if any.
    std::optional<Choice> route(const QString& link, const std::optional<Store::TestSource>& from = std::nullopt,
                                bool copied = false);
    // Whether the link, clicked in Slack with ⇧ held, got the picker and nothing opened.
    bool asked(const QString& link);
    // Whether the link route gave went to a browser profile: a notice was shown, or the picker
    // asks for a profile.
    bool wentToBrowser(const std::optional<Choice>& got) const;
    // The profile of the last notice, or "nothing".
    static QString nameOf(const std::optional<Choice>& choice);
};

// The source apps a link may come from.
inline const Store::TestSource slack{QStringLiteral("com.tinyspeck.slackmacgap"), QStringLiteral("Slack")};
inline const Store::TestSource mail{QStringLiteral("com.apple.mail"), QStringLiteral("Mail")};

inline const QString githubSite = QStringLiteral("github.com");
inline const QString firstPull = QStringLiteral("https://github.com/acme/api/pull/482");
inline const QString secondPull = QStringLiteral("https://github.com/acme/api/pull/483");

// The stub apps of the desktop-app families.
inline const DesktopApp spotifyApp{QStringLiteral("com.spotify.client"), QStringLiteral("Spotify"),
                                   QStringLiteral("/Applications/Spotify.app")};
inline const DesktopApp zoomApp{QStringLiteral("us.zoom.xos"), QStringLiteral("zoom.us"),
                                QStringLiteral("/Applications/zoom.us.app")};

// The link of the last link handed to a desktop app, or "-".
QString lastDesktopLink(const Store& store);
// The shapes of the learned app links, as a list text.
QString shapes(const Prefs& prefs);
// The names of the profiles, as a list text.
QString names(const std::vector<ProfilePtr>& profiles);
// An optional text as Optional("text"), or nil.
QString optionalText(const std::optional<QString>& text);
// The titles of the menu-bar menu for the preferences, in order.
QStringList menuTitles(const Prefs& prefs);
// When the last choice opened in a browser was opened; none before the first.
std::optional<double> openedAt(const Store& store);

// The families, in the order the group runs them; false stops the self-test (the message is on
// standard error by then).
bool ruleChecks(Ideas& ideas);         // typed sites, rules by hand and for apps, the menu
void routingOffChecks(Ideas& ideas);   // routing switched off and on again
void holdChecks(Ideas& ideas);         // holding ⇧, hidden profiles
void musicAppChecks(Ideas& ideas);     // a desktop music app learned from a page, a meeting app
void claimedAppChecks(Ideas& ideas);   // apps that claim or are verified for a site
void rulesFileChecks(Ideas& ideas);    // the rules file carried to another computer
void ownLinkChecks(Ideas& ideas);      // brevanto:// links
void shortcutChecks(Ideas& ideas);     // the profile for a site, and the profile list

// What is wrong with the profile list the Shortcuts offer (offered) and find again by their
// identifiers (found) against the profiles: a profile missing or offered twice, one named by
// another identifier than its key, none at all; empty when nothing is.
QString shortcutListProblem(const std::vector<ProfileEntity>& offered, const std::vector<ProfileEntity>& found,
                            const std::vector<ProfilePtr>& profiles);

}
