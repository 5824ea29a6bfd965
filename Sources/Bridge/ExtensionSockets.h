#pragma once

#include <QString>

// Where the application serves the browsers' extensions, and the names the Safari web extension
// goes by. Each is computed anew on every use, so a change of the simulated world or of
// BV_SOCKET is seen at once.
namespace BrowserExtension {

// The application socket, which every native-messaging host connects to: $BV_SOCKET when it is
// set and not empty (the whole path), else "extension.sock" in the simulated world's folder while
// it is active, else in the application's data folder (Paths::data()).
QString socketPath();

// The app group the application shares with its Safari handler.
QString safariGroup();

// The Safari socket: "extension.sock" in the app group's container, the group's folder in the
// application's data folder, where the Safari handler finds it too.
QString safariSocketPath();

// The Safari web extension's bundle identifier: the main bundle's identifier (the application's
// own when the program runs outside a bundle) followed by ".safari".
QString safariID();

}
