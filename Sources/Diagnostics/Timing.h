#pragma once

#include <QString>

#include <optional>

// An opt-in log of how long things take, on when $BREVANTO_TIMING is set and not empty: plain
// lines ("09:41:07.250 text") appended to "timing.log" in the log folder. Lines never hold a
// link; a caller names a link by hostOnly. Every operation may be called from any thread and
// does nothing when the log is off. File errors lose the line and nothing else.
namespace Timing {

bool on();
QString log();   // Crash::folder() + "/timing.log"

void line(const QString& text);
// "start: " + stage + " at " + whole milliseconds since the process started + " ms".
void mark(const QString& stage);
// what + ": " + whole milliseconds since start + " ms"; nothing without a start. Callers note a
// start (Clock::now()) only when the log is on.
void end(std::optional<double> start, const QString& what);

// The host of a web link, or "(not a link)": what a line may say of a link.
QString hostOnly(const QString& link);

// Tests fix whether the log is on and when the process started; nothing works either out
// afresh on the next use.
void setForTesting(std::optional<bool> on = {}, std::optional<double> started = {});

}
