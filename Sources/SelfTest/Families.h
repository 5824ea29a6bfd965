#pragma once

#include "Store/Choice.h"
#include "Store/Prefs.h"
#include "Store/Store.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// The scenario families of the self-test, in the order the run calls them, and what they share.
namespace SelfTest {

// What a run owns for its whole length: its preferences, the store made from them, and every
// choice the store asked to show as a notice, newest last.
struct Run {
    std::shared_ptr<Prefs> prefs;
    std::shared_ptr<Store> store;
    std::shared_ptr<QList<Choice>> shownToasts = std::make_shared<QList<Choice>>();

    // The profile of the last notice shown; null without one.
    ProfilePtr lastToastProfile() const;
};

// Texts the checks' details share: a mode as "home", "search" or pick(url: "…"); a list as
// ["a", "b"].
QString describe(const Mode& mode);
QString describe(const QStringList& list);

// The profiles the simulated world must yield, and the Spotlight items made from the index.
void profileChecks(Run& run);
// A copied link, what a pick teaches, and learning by a link's organisation and path.
void learningChecks(Run& run);
// The banner a rebuild chooses, and the notice about an old browser extension.
void bannerChecks(Run& run);
// Links waiting for the picker, a sign-in link, and the notice switch.
void queueChecks(Run& run);
// A command line's sign-in link, and a shared link's tracking parameters.
void commandLineChecks(Run& run);
// The ideas of link routing a user meets: rules, routing off, holding ⇧, hidden profiles,
// desktop apps, the rules file, the program's own links and the Shortcuts lookup. False when
// the simulated world lacks a profile the group needs: the run then stops with status 1.
bool ideas(Run& run);

// A made-up process, beyond every real process number, that the self-test's store names as the
// Slack app: the program's own links come from it as from another app.
inline constexpr qint32 slackProcess = 0x7ffffff0;

}
