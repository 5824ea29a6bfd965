#pragma once

#include "Ranking/Index.h"
#include "Ranking/ProfileOrder.h"
#include "Store/ColourMode.h"
#include "Store/Prefs.h"
#include "Store/Store.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QQuickWindow;
class QWindow;
class SetupWindow;

// The setup flow of the self-test: setup windows opened, walked and ended as a user does it, and
// what its two stretches share.
namespace SelfTest::SetupFlow {

// How often a window's end callback ran, and with what last.
struct Ended {
    std::optional<bool> value;
    int times = 0;
};
// "ended 1 times with Optional(false)".
QString describe(const Ended& ended);

// A page as the user reads it: its progress line and its title; both "?" when none shows.
struct Page {
    QString step;
    QString title;
    bool operator==(const Page&) const = default;
};
// ("Step 1 of 7", "Two things before your first link").
QString describe(const Page& page);
// A text in double quotes, its quotes, apostrophes and backslashes behind a backslash; a list of
// them in square brackets.
QString literal(const QString& text);
QString listForm(const QStringList& texts);

// The pages a setup over this index must show: five, one more for the extension when a browser it
// can be added to has an ordinary profile, one more for Safari's extension.
struct Expected {
    bool extension = false;
    bool safari = false;
    int count = 4;
};
Expected expected(const std::shared_ptr<const Index>& index);

// "Step 3 of 7".
QString stepLine(int step, int count);

// The progress line among the window's texts and the text after it.
Page page(QObject* window);

// Presses the button through the accessibility tree; then, once the window shows what the press
// led to, looks at the switches of the page. Prints a failure only for a button it cannot find or
// a switch without its knob.
void press(const QString& label, QQuickWindow& window);

// Runs the main loop until the window, while shown, has drawn what it shows now and, for a setup
// window, has reached its content's height; a failing line names what when it never does.
void shown(QQuickWindow& window, const QString& what);

// Runs the main loop until the window ended and closed, and then until the main queue came round,
// so that a second report sent "a turn later" is counted too.
void endedOnce(const Ended& ended, const QWindow& window);

// A setup window, closed and let go with deleteLater when dropped.
struct Later {
    void operator()(SetupWindow* window) const;
};
using Window = std::unique_ptr<SetupWindow, Later>;

// A setup window for the store and these preferences, parked, its end counted, once shown.
struct Opened {
    Window window;
    std::shared_ptr<Ended> ended;
};
Opened open(Store& store, Prefs& prefs);

// What a user who only presses Next must find unchanged.
struct Defaults {
    bool cleanLinks = false;
    bool expandShortLinks = false;
    bool reuseTabs = false;
    bool spotlight = false;
    bool pageSearch = false;
    QString hotKeyLabel;
    ProfileOrder profileOrder{};
    ColourMode colourMode{};
    bool operator==(const Defaults&) const = default;
};
Defaults defaults(const Prefs& prefs);

// What the flow keeps from its first window to its last.
struct Flow {
    Store& store;
    Prefs& prefs;
    QString suite;
    Expected expected;
    Defaults defaults;
    std::vector<Page> pages;   // in the order the first window showed them
    double tallest = 0;        // the first window's greatest height on the way
};

// The page the walk recorded at position (from 1); none when it recorded fewer.
std::optional<Page> recorded(const Flow& flow, int position);

// The first window walked from its first page to Start.
void walk(Flow& flow);
// Setup ended each way a user can, and resumed after a relaunch. Every window it opens is
// closed before it returns.
void ending(Flow& flow);

}
