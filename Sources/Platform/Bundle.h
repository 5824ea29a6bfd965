#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// Application bundles laid out as on macOS: a folder "X.app" with "Contents/Info.plist" and the
// executable in "Contents/MacOS/". An executable that lies anywhere else belongs to no bundle.
namespace Bundle {

// The "X.app" folder whose "Contents/MacOS/" holds the executable at this path, or nothing.
std::optional<QString> containing(const QString& executablePath);

// The most an Info.plist may hold. Real ones hold kilobytes; any bundle in the user's folders is
// read at every start, so a larger one is taken for no bundle rather than read.
inline constexpr qint64 infoDictionaryCap = 1024 * 1024;

// The bundle's information dictionary (Contents/Info.plist, XML or binary), or nothing.
std::optional<QVariantMap> infoDictionary(const QString& bundlePath);

// The running program's bundle folder, or nothing when it was started from outside a bundle.
std::optional<QString> mainPath();

// The running program's CFBundleIdentifier; nothing outside a bundle or when it names none.
std::optional<QString> mainIdentifier();

}
