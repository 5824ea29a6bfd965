/*
 * Follows parent links in the process table to tell whether a link came from a shell: first
 * upwards from the sender, then upwards from each running shell to see whether it reaches the
 * front app.
 */
#include "Links/LinkOrigin.h"

namespace {

constexpr int ancestry = 12;
constexpr int shellDepth = 6;

bool isShell(qint32 pid, const LinkOrigin::World& world) {
    const auto name = world.table.name(pid);
    return name && world.shells.contains(*name);
}

}

QList<qint32> lineage(qint32 pid, const LinkOrigin::World& world) {
    QList<qint32> chain;
    // The step limit also ends the walk should the table hold a loop of parents.
    for (int step = 0; step < ancestry && pid > 1; ++step) {
        chain.append(pid);
        pid = world.table.parent(pid);
    }
    return chain;
}

bool startedFromShell(qint32 pid, const LinkOrigin::World& world) {
    for (const qint32 each : lineage(pid, world)) {
        if (isShell(each, world))
            return true;
    }
    return false;
}

bool hostsShell(qint32 pid, const LinkOrigin::World& world) {
    if (pid <= 1)
        return false;
    for (const qint32 shell : world.table.processes()) {
        if (shell <= 1 || !isShell(shell, world))
            continue;
        // The walk begins at the shell's parent, so a shell does not count as hosting itself. If
        // shell 300 has parent 200, whose parent is 100, then 100 is found on the second step.
        qint32 up = shell;
        for (int step = 0; step < shellDepth; ++step) {
            up = world.table.parent(up);
            if (up <= 1)
                break;
            if (up == pid)
                return true;
        }
    }
    return false;
}

bool linkFromCommandLine(std::optional<qint32> sender, std::optional<qint32> frontmost,
                         const LinkOrigin::World& world) {
    if (sender && *sender > 1 && startedFromShell(*sender, world))
        return true;
    return frontmost && *frontmost >= 2 && hostsShell(*frontmost, world);
}
