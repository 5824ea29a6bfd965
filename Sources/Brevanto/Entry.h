#pragma once

#include "Platform/BuildInfo.h"

#include <QString>
#include <QStringList>

#include <optional>

// The program's entry: decides from the arguments and the bundle identifier which role this
// process plays, runs it and gives the exit status.
namespace Entry {

// The list of modes, one line: every mode with its argument, then the roles that end with a
// report of their own.
QString usageLine();

// What a start says of a word it was given that is neither an option nor a link it opens.
QString notALink(const QString& word);

// With "--crash-test": report the last run and end without the crash.
inline constexpr const char* noCrashFlag = "--no-crash";

// The bundle that runs against the simulated world and still starts software updates.
inline const QString updateTestIdentifier = BuildInfo::bundleIdentifier + QStringLiteral(".updatetest");

// args[0] is the executable's path; bundleID is the main bundle's identifier, if it has one.
int run(const QStringList& args, const std::optional<QString>& bundleID);

// Whether this process is the update-test bundle; set by run.
bool updateTest();

}
