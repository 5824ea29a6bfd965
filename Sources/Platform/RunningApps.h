#pragma once

#include <QSet>
#include <QString>

#include <optional>

// Running applications: processes whose executable (or, for a script, the script the
// interpreter runs) lies inside an "X.app/Contents/MacOS/" folder, mapped to that bundle.
namespace RunningApps {

// The bundle identifiers of every running application; processes outside bundles are left out.
QSet<QString> bundleIdentifiers();

// The bundle folder of one process, or nothing.
std::optional<QString> bundleOfProcess(qint64 pid);

}
