#pragma once

#include "Platform/ProcessTable.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// Where a link came from, by the process table: whether it was handed over from a command line.
// Identifiers 0 and 1 (the kernel and the init process) are never reported or examined.
namespace LinkOrigin {

// The shells and the table the questions read; the running system's by default.
struct World {
    const ProcessTable& table = ProcessTable::system();
    const QSet<QString>& shells = ProcessTables::loginShells();
};

}

// The process itself, then its parent, grandparent and so on: at most 12 identifiers, none 0 or 1.
QList<qint32> lineage(qint32 pid, const LinkOrigin::World& world = {});

// Whether the process or one of its 11 nearest ancestors is a login shell.
bool startedFromShell(qint32 pid, const LinkOrigin::World& world = {});

// Whether a running login shell has the process (an app such as a terminal) among its 6 nearest
// ancestors.
bool hostsShell(qint32 pid, const LinkOrigin::World& world = {});

// A link counts as typed on a command line when its sender descends from a login shell, or else
// when the app in front runs a login shell close beneath it.
bool linkFromCommandLine(std::optional<qint32> sender, std::optional<qint32> frontmost,
                         const LinkOrigin::World& world = {});
