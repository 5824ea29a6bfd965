#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>
#include <sys/types.h>

// The values an administrator forces on the application: a property list that only root can
// write, /etc/brevanto/managed.plist. It counts only when it is a regular file (never a link),
// owned by root and writable by no one else; anything else forces nothing. Read afresh at every
// call, so a change by the administrator takes effect at once. Thread-safe.
namespace ManagedDefaults {

inline const QString standardPath = QStringLiteral("/etc/brevanto/managed.plist");

// The file's dictionary; empty when there is no file that counts.
QVariantMap values();

// One other suite may take its forced values from a file of the program's own (the self-test's
// suite, whose managed values it writes itself): a regular file owned by this process's user and
// writable by no one else. Nothing: no suite but the standard one has any again.
void setSuiteFile(std::optional<QString> suite, std::optional<QString> path = std::nullopt);
// The forced values of the suite given a file of its own; empty for every other suite.
QVariantMap suiteValues(const QString& suite);

// Tests point at a file of their own and name the owner it must have (the tests run as root,
// so a refused owner is shown by expecting another one). Nothing: the standard file and root.
void setForTesting(std::optional<QString> path = std::nullopt, uid_t owner = 0);

}
