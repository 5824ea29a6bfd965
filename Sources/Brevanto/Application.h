#pragma once

#include <QString>
#include <QStringList>

// The menu-bar application, the role of a bundled start that asks for no mode. Only one runs per
// user, and one simulated one beside it: a start that finds its kind running hands its links
// over (or, with none, asks for the panel) and ends with status 0, or 1 with one line on standard
// error when the running copy does not answer. Otherwise, without a display to draw on, it says
// so in one line (needsDesktop, cannotOpenDisplay) and ends with status 1. Otherwise the start becomes the
// application: it serves the hand-over socket at once, installs the crash handlers, makes the
// application object and the delegate, routes the links it was started with, and runs until the
// user quits or SIGTERM, SIGINT or SIGHUP asks it to (status 0 either way).
namespace Application {

// What a start without a display says: neither DISPLAY nor WAYLAND_DISPLAY is set, nor a Qt
// platform named in QT_QPA_PLATFORM.
QString needsDesktop();
// What a start says whose display is named but cannot be drawn on: the X server of DISPLAY (empty:
// none is named) does not answer, and no Wayland session Qt can use stands in for it.
QString cannotOpenDisplay(const QString& display);

// args[0] is the executable's path, the entry's own flags removed; bundleID is the main bundle's
// identifier; updateTest whether this is the update-test bundle.
int run(const QStringList& args, const QString& bundleID, bool updateTest);

}
