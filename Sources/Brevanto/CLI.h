#pragma once

#include "Ranking/Index.h"
#include "BrowserData/Profile.h"

#include <QString>
#include <QStringView>

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

// The one-shot command-line modes: what the engine sees and decides, printed as plain lines on
// standard output (JSON for "--profiles"). Their formats are read by scripts: keep them stable.
namespace CLI {

// Writes one line; the line feed is added.
using Print = std::function<void(const QString& line)>;
// One line in UTF-8 (the texts hold "·", "“" and "✓" whatever the locale), flushed at once.
void writeLine(std::FILE* stream, const QString& line);
void standardOutput(const QString& line);

// "--find", "--route", "--check" and "--order" (the caller ends the process with status 0).
void run(const QString& mode, const QString& argument, const Print& print = standardOutput);

// "--browsers", "--profiles" and "--quit"; gives the exit status, 2 for any other name.
int run(const QString& mode, const Print& print = standardOutput);

// The reports on given browsers and a given index, as run prints them.

using Moment = std::chrono::steady_clock::time_point;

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

}
