#pragma once

#include "BrowserData/Profile.h"
#include "Platform/BuildInfo.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The names by which the browsers' extensions reach the application, and what the application
// knows of them: identifiers, versions, whether one is installed or offered in a profile.
// Nothing here keeps state; every answer is computed from the values passed in and the disk.
namespace BrowserExtension {

// The native-messaging host: the manifest's "name" and the base name of every manifest file.
// It is named after the application's identifier.
inline const QString hostName = BuildInfo::bundleIdentifier;

// The Chromium-family extension's two identifiers, in their fixed order. A real-browser test
// loads an extension of its own: BREVANTO_EXTENSION_IDS (identifiers of 32 letters a-p,
// ","-separated) replaces them when every one has that form.
QStringList ids();
// The Firefox add-on, as its own manifest declares it; BREVANTO_FIREFOX_ID replaces it for a
// test add-on when it has the form of an add-on identifier.
QString firefoxID();

// The identifier under which the Chromium extension store publishes the extension, and its page
// there. Not replaced by a test's identifiers: the store offers only the published extension.
inline const QString storeID = QStringLiteral("pdlcgmaoknbehfjipcalbgdnmeokfjha");
QString storeURL();

// The oldest extension version accepted without a warning.
inline const QString minimumVersion = QStringLiteral("0.1.6");

// Whether version a is older than b: dotted decimal numbers compared piece by piece, a missing
// piece counting as 0. A text with an empty piece or one that is not a number is never older,
// and nothing is older than it.
bool olderVersion(const QString& a, const QString& b);

// The extension's store page when the profile's browser is of the Chromium family.
std::optional<QString> storeURL(const Profile& profile);

// Whether the extension is installed in the profile: a Chromium profile keeps storage under one
// of its identifiers; a Firefox profile lists the add-on as active in extensions.json. False on
// anything unreadable, and always for Safari.
bool has(const Profile& profile);

// The Firefox add-on file among the main bundle's resources, when it is there.
std::optional<QString> bundledFirefoxAddOn();

// Whether the extension can be offered for the browser: from the store for the Chromium family,
// from the bundled add-on file for Firefox; never for Safari.
bool offered(const Browser& browser);

// Whether Safari's extension deserves an offer: some Safari among the browsers has more than one
// profile. False without browsers (no index yet).
bool offeredInSafari(const std::optional<std::vector<BrowserPtr>>& browsers);

// The Firefox container profile for a route request's container number: the profile of the same
// browser and folder with that number, else the profile itself (also without a number, or for
// another family).
ProfilePtr container(std::optional<qint64> number, const ProfilePtr& profile, const std::vector<ProfilePtr>& profiles);

}
