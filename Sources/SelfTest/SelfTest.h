#pragma once

#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>

class QQuickItem;
class QQuickWindow;
class QWindow;

// The built-in self-test: the real preferences and store against the simulated browsers, driven
// as a user and the system would drive them, one line per check on standard output and a
// summary. Main thread only.
namespace SelfTest {

// How many checks failed so far, and how many of those while the screen was off.
extern std::int64_t failures;
extern std::int64_t failuresInTheDark;
// The accessibility problems the audits found, each "LABEL: PROBLEM"; only grows during a run.
extern QSet<QString> a11y;

// The preferences suite of a run, made empty at its start and removed after its summary.
inline const QString suite = QStringLiteral("com.quorvel.brevanto.selftest");

// Whether the screen is locked (the session's screen saver) or the monitor asleep (DPMS).
bool screenOff();

// Counts and prints one line: "ok    NAME", or "FAIL  NAME: DETAIL" (the detail asked for only
// now), marked when the screen is off. Never stops the run.
void check(const QString& name, bool ok, const std::function<QString()>& detail = {});

// Runs the main loop until seconds from now. Only for what must last that long (a notice's
// time on screen); everything else waits for its condition.
void wait(double seconds);

// Runs the main loop until the condition holds, at most seconds; whether it held. For conditions
// the check that follows reads itself.
bool waitUntil(const std::function<bool()>& condition, double seconds);
// The same for a step the checks after it rely on: when the condition never held, one failing
// line says what was awaited, "waited N s for WHAT".
bool waitFor(const QString& what, const std::function<bool()>& condition, double seconds = 3);

// Runs the main loop until the window is shown and its frame has stayed the same for 0.1 s (its
// view has settled at its size), at most seconds; whether it settled.
bool settle(QWindow& window, double seconds = 2);

// Runs the main loop until the window has drawn a frame begun after the call, so that its items
// are laid out as they are now, at most seconds; when it never draws (it is not exposed), one
// failing line, "waited N s for WHAT".
bool drawn(QQuickWindow& window, const QString& what, double seconds = 5);

// Runs the main loop until what was posted to the main queue before the call has run (what the
// program does "a turn later" is done), at most seconds; a failing line when it never comes round.
bool queueTurned(double seconds = 3);

// The visible item of that objectName in the window; null when none is shown.
QQuickItem* findItem(QQuickWindow& window, const QString& objectName);

// Shows the window out of sight: almost transparent, deaf to the pointer, far off every screen.
void park(QWindow& window);

// One left click at x points from the window's left edge and fromTop points below its top, sent
// to the window itself: what a click by name sends. The checks click by name, never at points
// worked out from the views' layout.
void click(QQuickWindow& window, double fromTop, double x);
// One left click on the centre of the visible item of that objectName; false (and nothing sent)
// when the window shows none. Both return once the press and release are delivered: the caller
// waits for what the click starts.
bool click(QQuickWindow& window, const QString& objectName);

// Adds the window's accessibility problems, under the label, once it has drawn what it shows now
// (a failing line when it never draws).
void audit(QWindow& window, const QString& label);

// Prints the summary: "All checks passed.", or the count of failures and, when some failed with
// the screen off, a second line; the exit status, 1 when any check failed.
int summary();

// The whole self-test, in the simulated world (the entry starts it first), with the application
// object made; the exit status.
int run();

// The body with an application object of its own on the offscreen platform and the software
// renderer; its status.
int offscreen(const QString& program, const std::function<int()>& body);

// The mode as the entry starts it: offscreen, an application object of its own, then run.
int main(const QString& program);

// The last check printed, which a fatal signal names; empty before the first.
QString lastCheck();

// Where lines go (standard output, flushed after each line) and what screenOff answers (the
// screen saver and the display's power state); set together with the counters back to their start
// by resetForTesting, after which lines go to standard output and the screen is never off.
void setOutputForTesting(std::function<void(const QString& line)> output);
void setScreenOffForTesting(std::function<bool()> screenOff);
// Runs groups in place of the scenario groups; none: the real ones.
void setGroupsForTesting(std::function<void()> groups);
void resetForTesting();

}
