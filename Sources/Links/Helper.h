#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The helper script the user may save into the application's scripts folder: a confined build can
// open a browser profile or work with a browser's tabs only through such a script. This namespace
// owns its text and version, finds the saved copy and tells whether it is current, and runs it as
// a child task with a time limit. The opener works in-process and does not use it.
namespace Helper {

inline const QString fileName = QStringLiteral("Brevanto Helper.sh");
inline constexpr int version = 1;

enum class State { missing, outdated, ready };

// The script's whole text, made once.
const QString& contents();

// The scripts folder: "Application Scripts" in the application's data folder, made private
// (0700) when missing; nothing when it cannot be had as a private folder. Only saving the script
// makes it: the state and the runs read the folder as they find it.
std::optional<QString> folder();
std::optional<QString> url();   // the saved script's path

State state();
bool current();   // the saved script carries at least the current version

// Runs the script's launch command for the application bundle with the arguments, within 15
// seconds; done gets nothing on success, else the error.
void launch(const QString& app, const QStringList& arguments, std::function<void(std::optional<QString>)> done);

// Runs a tab command for the browser with further arguments and waits for its trimmed output, at
// most timeout plus one second; nothing on any failure. Blocks the calling thread.
std::optional<QString> tabs(const QString& command, const QString& bundleID, const QStringList& arguments,
                            double timeout);

// Whether the last tab command was refused control of the browser ("-1743" on its error output).
bool denied();

}
