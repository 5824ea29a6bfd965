#pragma once

#include "Platform/DesktopEntries.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

// Running programs installed the Linux way, each matched to its desktop entry by what its process
// runs (the process table, see ProcessTables::procFolder, and DesktopEntries::installed). A
// process belongs to an entry, in this order, when:
//   1. its second argument is the entry's script: an interpreter runs it ("python3 /usr/bin/app"
//      for Exec=/usr/bin/app, a "#!" file, or Exec=python3 /opt/app/app.py);
//   2. its executable is the entry's program (links resolved);
//   3. its first argument is the entry's program or script (a wrapper that named the program it
//      started after itself, "exec -a");
//   4. the entry's program is a "#!" wrapper with the executable's file name (/usr/bin/chromium
//      starting /usr/lib/chromium/chromium).
// Where several entries fit, one whose Exec adds fewer arguments of its own comes first, then
// the order of DesktopEntries::installed. The entries are read again only when an applications
// folder changed. Any thread.
namespace RunningEntries {

// The entry of one process; nothing when it matches none or cannot be read (another user's).
std::optional<DesktopEntry> entryOfProcess(qint64 pid);

// Every process that matches an entry, with its first entry, in the table's order.
QList<std::pair<qint64, DesktopEntry>> processes();

// The desktop file ids of every entry some running process matches (all that fit, so two ids of
// one program both count).
QSet<QString> ids();

// The same for each of these processes that matches any entry.
QHash<qint64, QSet<QString>> idsOf(const QList<qint64>& pids);

}
