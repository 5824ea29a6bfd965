#pragma once

#include "Shell/EditMenu.h"
#include "Store/Choice.h"
#include "Store/Prefs.h"
#include "Store/Store.h"

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class HotKey;
class Panel;
class QColor;
class QObject;
class QQuickItem;
class QQuickWindow;
class QQmlEngine;
class QWindow;
class QSizeF;
class SettingsWindow;
namespace GlobalKeys {
class System;
}

// The scenario families of the self-test, in the order the run calls them, and what they share.
namespace SelfTest {

// What a run owns for its whole length: its preferences, the store made from them, and every
// choice the store asked to show as a notice, newest last.
struct Run {
    std::shared_ptr<Prefs> prefs;
    std::shared_ptr<Store> store;
    std::shared_ptr<QList<Choice>> shownToasts = std::make_shared<QList<Choice>>();
    // The panel the first-run family makes, the panel of every later family, and its engine
    // (declared first, so that it goes last).
    std::shared_ptr<QQmlEngine> engine;
    std::shared_ptr<Panel> panel;
    // Shortcuts that stay registered until the run ends.
    std::vector<std::shared_ptr<HotKey>> hotKeys;

    // The profile of the last notice shown; null without one.
    ProfilePtr lastToastProfile() const;
    // The notices the store asks to show go to list from now on; to none when it is null.
    void sendToastsTo(const std::shared_ptr<QList<Choice>>& list);

private:
    QMetaObject::Connection toasting_;
};

// Where a link given to the store has gone so far: the last link opened and the notices shown.
struct Landing {
    std::optional<double> openedAt;
    qsizetype toasts = 0;
};
Landing landing(const Run& run);
// Runs the main loop until the link given to the store since the landing has gone somewhere (the
// picker, a notice, a browser), at most seconds.
void waitForLink(const Run& run, const Landing& since, double seconds = 2);

// Texts the checks' details share: a mode as "home", "search" or pick(url: "…"); a list as
// ["a", "b"].
QString describe(const Mode& mode);
QString describe(const QStringList& list);
// A size as (640.0, 480.0).
QString describe(const QSizeF& size);

// The store's profile of that name; none when it has no such profile.
ProfilePtr named(const Store& store, const QString& name);

// The panel while first-run setup is not done: it stays when another app takes the focus and
// shows home, then the picker. Makes the run's panel; marks first-run setup done.
void firstRunChecks(Run& run);
// The setup window at its content's size, the audits of it and of each page alone, the setup
// flow, and closing it; every window it opens is closed when it returns.
void setupChecks(Run& run);
// Setup windows walked page by page, ended each way a user can and resumed after a relaunch, over
// the store, the preferences and the suite they keep; no page is left saved.
void setupFlow(Store& store, Prefs& prefs, const QString& suiteName);
// The panel and a notice over full-screen apps, a notice under the pointer, and the app in front.
void windowChecks(Run& run);
// Shows the panel below no button, out of sight, and checks that it took the keyboard and left
// the application in front where it was (only the keyboard when nothing says which is in front).
void frontAppCheck(Panel& panel);
// Checks the window stays above other windows, as over another app's full-screen window, and,
// unless it takes the keyboard, never takes it; the line says so.
void overFullScreenCheck(const QString& name, const QWindow& window, bool takesKeyboard);
// Clicks on the profile rail, and search.
void searchChecks(Run& run);
// Searching the pages of the browsers' history and bookmarks.
void pageSearchChecks(Run& run);
// The edit menu's keys, and the picker for one link. Leaves the store picking the Notion
// roadmap link.
void pickerChecks(Run& run);
// The key the application's edit menu lists for the action; none when its first menu lacks it.
std::optional<QKeyCombination> menuKey(EditMenu::Action action);
// Cut, copy, paste and undo by the edit menu's keys in the window's focused text field, which
// holds "github"; the clipboard is the platform's.
void editKeysCheck(QQuickWindow& window);
// Shortcuts the system or the program already uses, and what an Undo teaches.
void hotKeyChecks(Run& run);
// The shortcuts of a run: held within the process, never grabbed from the desktop.
std::shared_ptr<GlobalKeys::System> keyRegistry();
// One combination registered twice (both kept until the run ends): the key service refuses the
// second, and the program flags the combination as taken.
void usedTwiceCheck(std::vector<std::shared_ptr<HotKey>>& keep);
// Where the run's suite finds what is forced on it (the administrator's file stands in here).
QString managedFile();
// Rules an administrator presets, and the notice of a link a browser did not open as asked.
void managedChecks(Run& run);

// What a screen-reader user reads of a window or an item: its static texts in walk order (each its
// value, else its name), the names of its controls, and whether some item's value (else its name)
// contains the text.
QStringList texts(QObject* window);
QSet<QString> buttons(QObject* window);
bool has(QObject* window, const QString& text);
// The names as a sorted list text.
QString sorted(const QSet<QString>& names);

// Design decisions read through the accessibility tree: home, the copied link and the picker, the
// rail and the footer, search reasons, colour modes and pop-up titles.
void redesign(Run& run);

// The switches a window shows, and how many of them its picture shows without a knob at the end
// of the track their state puts it. Hidden switches and those scrolled wholly out of sight are
// not counted.
struct Knobs {
    int switches = 0;
    int knobless = 0;
};
Knobs switchKnobs(QQuickWindow& window);

// The settings window opened out of sight, every tab visited by a click on its button, forward and
// back (its switches, its height against its content, the Links permission row, its audit), then
// the keys that step between tabs. Left open for the closing checks.
std::unique_ptr<SettingsWindow> settingsWindowChecks(Run& run);
// The settings row with that label under item; null when none is shown.
QQuickItem* settingsRow(QQuickItem* item, const QString& label);
// What a screen-reader user reads within the item's bounds in the window: each element's name
// followed by its value.
QStringList readWithin(QQuickWindow& window, const QQuickItem& item);
// Closes the window as the desktop's close button does and checks that the view went with it
// within three seconds; the window itself stays, as its maker drops it later.
void closedFreesViewsCheck(QWindow& window, const QPointer<QQuickItem>& view);
// The settings window closed frees its views, every audit of the run found every control named,
// and the colour modes on an open panel of their own.
void closingChecks(Run& run, SettingsWindow& settings);
// A colour as its light form's "rrggbb"; empty when it is not valid.
QString hex(const QColor& colour);
// The window's picture as PNG bytes once it has kept still for 0.05 s (at most 3 s); empty when
// it never drew.
QByteArray pixels(QQuickWindow& window);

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

// The Notion page the picker checks pick.
inline const QString roadmapLink = QStringLiteral("https://www.notion.so/acme/Roadmap");

}
