#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The bundle's executable is a small launcher. A start that only hands links (or, without any,
// a request for the panel) to the running application does it at once, without loading the
// program's windows and the libraries behind them; every other start becomes the program itself,
// programName beside the launcher, with the same arguments. Whatever the launcher leaves, the
// program decides in full: the launcher only takes the common case early.
namespace Launcher {

inline constexpr const char* programName = "BrevantoMain";

// The status of a start the launcher saw through itself: the application runs and took the
// links (0), or did not answer (1, with RunningCopy::noAnswer() on standard error). Nothing when
// the program must run: another bundle (the update test's runs on made-up browsers), a mode or
// flag ("-…"), an argument that is no link, what may be a browser starting the extension's host,
// or no application running.
// args[0] is the executable's path; bundleID the main bundle's identifier.
std::optional<int> handOff(const QStringList& args, const std::optional<QString>& bundleID);

}
