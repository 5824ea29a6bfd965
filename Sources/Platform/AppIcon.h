#pragma once

#include <QString>

#include <optional>

// Where an application's icon lies, as an image file: for a bundle ("X.app"), the file its
// Info.plist names in CFBundleIconFile inside Contents/Resources; for an application installed
// the Linux way, its desktop entry's Icon, as a path or by name in the hicolor icon theme of the
// XDG data folders (largest raster size first) or in /usr/share/pixmaps. Nothing when none is
// found; the caller decides whether it can read what the file holds. Any thread.
namespace AppIcon {

std::optional<QString> file(const QString& application);

}
