#pragma once

#include <QString>

// The one font the views draw with, from a Debian package (fonts-inter), so that text measures
// the same on every machine. Sizes are pixel sizes: a point of the design is a pixel.
namespace Fonts {

// Loads the font's regular, medium, semibold and bold faces once and gives their family; the
// application's default family when none of them loads.
QString family();

}
