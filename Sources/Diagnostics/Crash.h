#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class UserDefaults;

// Two safety nets of the application. The crash log: a process that dies from a fatal signal or
// an uncaught exception appends a record of what stopped it and where to "crash.log", and the
// next start of the same role learns that its previous run crashed. The journal of links in
// flight: every link from the system is noted in "pending-links" until the router has it, so a
// link clicked just before a crash is routed again at the next launch.
namespace Crash {

// The log folder: $BV_LOGS when set and not empty, else the user's state folder + "/Brevanto"
// ($XDG_STATE_HOME, default ~/.local/state). Worked out once.
QString folder();
QString log();           // folder() + "/crash.log"
QString pendingFile();   // Paths::cache() + "/pending-links"

// Opens a log of the log folder for appending, the folder made first (each new level 0700; the
// default folder is tightened to 0700 when it is a real folder of this user's). The file is made
// 0600, never opened through a link, and taken only when it is a regular file of this user's;
// an older one is made 0600 too. -1 when it cannot be had.
int openLog(const QString& path);

// A crash log larger than this is deleted at start.
inline constexpr qint64 maximumLogSize = 262144;
// Journal entries at least this old are no longer worth routing again.
inline constexpr double leftoverAge = 120;

// Installs the crash handlers for this process and tells whether the previous run recorded
// under these defaults crashed. The defaults' suite names the role ("com.quorvel.brevanto" for
// the application, the crash test's own suite for it): every record names its role and process,
// and only a record of the previous run of this role counts, so the application and the crash
// test never take each other's crash for their own. Call once, on the main thread, early.
bool install(UserDefaults& defaults);

// The journal. A link that looks like a sign-in link (it may carry a one-time token) or that
// holds a line break is never written; entries at least leftoverAge old leave the file at every
// write. The file is the user's alone (0600 in a 0700 folder).
void linkReceived(const QString& link);
// Removes the earliest entry of exactly this link.
void linkHandled(const QString& link);

// A start opens only a few links again by itself: a journal of hundreds would start a browser
// for each.
inline constexpr qsizetype leftoversReopened = 5;
struct Leftovers {
    QStringList reopen;   // the earliest leftoversReopened, routed as they came
    QStringList offer;    // the rest, for the user to pick a profile for
    bool operator==(const Leftovers&) const = default;
};
// The links of entries younger than leftoverAge and not dated after now (a clock that was set
// back, or a planted file), in arrival order; empties the journal.
Leftovers leftovers();

// Tests point the log folder at a folder of their own; nothing goes back to the environment.
void setFolderForTesting(const QString& folder);

}
