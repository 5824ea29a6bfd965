#pragma once

#include <QString>

// The names by which the browsers' extensions reach the application.
namespace BrowserExtension {

// The native-messaging host: the manifest's "name" and the base name of every manifest file.
inline const QString hostName = QStringLiteral("com.quorvel.brevanto");
// The Firefox add-on, as its own manifest declares it.
inline const QString firefoxID = QStringLiteral("brevanto@quorvel.com");

}
