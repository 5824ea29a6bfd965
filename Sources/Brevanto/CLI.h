#pragma once

#include "BrowserData/Profile.h"
#include "Ranking/Index.h"

#include <QString>
#include <QStringView>

#include <chrono>
#include <cstdio>
#include <functional>
#include <span>
#include <vector>

// The one-shot command-line modes: what the engine sees and decides, printed as plain lines on
// standard output (JSON for "--profiles"). Their formats are read by scripts: keep them stable.
namespace CLI {

// Writes one line; the line feed is added.
using Print = std::function<void(const QString& line)>;
// One line in UTF-8 (the texts hold "·", "“" and "✓" whatever the locale), flushed at once.
void writeLine(std::FILE* stream, const QString& line);
void standardOutput(const QString& line);
void standardError(const QString& line);

// Says on standard error that what (a mode, a role) is not part of this build; gives 2, the
// status it ends with.
int notInThisBuild(const QString& what);

using Moment = std::chrono::steady_clock::time_point;

// What a mode's handler is given.
struct Call {
    QString mode;                              // its name, "--find"
    QString argument;                          // empty for a bare mode, or when left out
    const std::vector<BrowserPtr>& browsers;   // none for a mode that runs before discovery
    Moment start;                              // when the mode began, before discovery
    const Print& print;
};

enum class Argument { none, required, optional };

// One row of the table of modes, the one place that says how the entry reads a mode's
// arguments and what runs it. Modes that run before discovery are given no browsers, so that
// they never wait for it.
struct Mode {
    QStringView name;
    Argument argument = Argument::none;
    QStringView usage = {};   // its argument as the list of modes shows it, "<link>"; empty for none
    bool beforeDiscovery = false;
    // Why the argument cannot be used, naming what is accepted; empty when it can. Asked before
    // anything runs; nothing means every argument is taken.
    QString (*refusal)(const QString& mode, const QString& argument) = nullptr;
    int (*handler)(const Call& call) = nullptr;   // gives the exit status
};

// Nothing for a name that is no mode.
const Mode* modeNamed(QStringView name);

// Every mode, in the order the list of modes shows them.
std::span<const Mode> modes();

// The mode with its argument, as the list of modes shows it: "--find <text>".
QString usage(const Mode& mode);

// What the entry says for a mode given without the argument it needs.
QString needsArgument(const Mode& mode);

// A mode that takes an argument; gives its exit status: 0, 2 for an argument it refuses (the
// reason goes to error) or for one not in this build, and 2 for a name that is no such mode.
int run(const QString& mode, const QString& argument, const Print& print = standardOutput,
        const Print& error = standardError);

// A bare mode ("--browsers", "--profiles", "--quit"); gives its exit status, 2 for a name that
// is no such mode.
int run(const QString& mode, const Print& print = standardOutput, const Print& error = standardError);

// "1 profile", "2 profiles": a count with its noun, in the plural unless the count is one.
QString counted(qint64 count, QStringView one, QStringView many);

// The reports on given browsers and a given index, as run prints them.

struct Ranking {
    const std::vector<BrowserPtr>& browsers;
    const Index& index;
    const OpenMap& open;
    Moment start;       // when the mode began
    Moment indexTime;   // right after the index was built
};

void orderReport(const Ranking& ranking, const QString& argument, double now, double offset, const Print& print);
// followPath is the "browserLinksFollowPath" preference the click lines decide with.
void linkReport(const Ranking& ranking, const QString& mode, const QString& argument, bool followPath,
                const Print& print);

void browsersReport(const std::vector<BrowserPtr>& browsers, const Print& print);
void profilesReport(const std::vector<BrowserPtr>& browsers, const Print& print);
void checkReport(const std::vector<BrowserPtr>& browsers, const QString& argument, const Print& print);
int quit(const Print& print);

// The follow-path switch as the standard user defaults hold it: on unless a Boolean says off.
bool followPathSetting();

// Cut to its first width characters, or padded with blanks at its end to exactly width.
QString fitted(QStringView text, qsizetype width);

// The width of a column that holds every text whole: the longest text, and at least least.
qsizetype columnWidth(const QStringList& texts, qsizetype least);

}
