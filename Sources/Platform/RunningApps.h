#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// Running applications: processes whose executable (or, for a script, the script the
// interpreter runs) lies inside an "X.app/Contents/MacOS/" folder, mapped to that bundle.
namespace RunningApps {

// The bundle identifiers of every running application; processes outside bundles are left out.
QSet<QString> bundleIdentifiers();

// The bundle identifier of each of these processes that runs in a bundle which has one.
QHash<qint64, QString> bundleIdentifiersOf(const QList<qint64>& pids);

// The bundle folder of one process, or nothing.
std::optional<QString> bundleOfProcess(qint64 pid);

// Applications proper. Browsers run our executable as their native-messaging host and the
// command line runs it too; only a process that registers itself counts as a running application,
// and only applications are ever asked to quit. The registry is a private folder of the user's
// runtime folder holding one file per process: its bundle identifier and its start time, which
// tells a registered process from a later one that got the same number.

// Marks this process as a running application of that bundle identifier. The mark outlives the
// process, but a mark whose process has ended (or whose number now belongs to another) is
// ignored and removed by the next listing. False when the registry is not the user's private
// folder, or the identifier is empty, longer than 1024 characters or holds control characters.
bool registerApplication(const QString& bundleID);
void unregisterApplication();

// Process identifiers of the registered applications with exactly this bundle identifier that
// are still running, this process included when it registered. Remembers each one's start time
// for terminate and isTerminated.
QList<qint64> applications(const QString& bundleID);

// Asks an application to quit with the request it can handle and close itself on (SIGTERM, never
// SIGKILL). Only a registered application still running as the same process is asked: its start
// time must match the one seen by applications, or else the one in its registry file. False
// otherwise, and when the request cannot be sent.
bool terminate(qint64 pid);

// Whether the process is gone: no such process, a zombie not yet reaped, or a process whose start
// time differs from the registered one (the number was reused). Without a known start time only
// the first two apply.
bool isTerminated(qint64 pid);

// Tests keep the registry in a folder of their own; nothing goes back to the runtime folder's.
void setRegistryForTesting(std::optional<QString> folder);

}
