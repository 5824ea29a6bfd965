#pragma once

#include "Platform/BuildInfo.h"

#include <QString>

// The names by which the browsers' extensions reach the application.
namespace BrowserExtension {

// The native-messaging host: the manifest's "name" and the base name of every manifest file.
// It is named after the application's identifier.
inline const QString hostName = BuildInfo::bundleIdentifier;
// The Firefox add-on, as its own manifest declares it.
inline const QString firefoxID = QStringLiteral("brevanto@quorvel.com");

}
