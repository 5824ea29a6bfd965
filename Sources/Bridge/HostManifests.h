#pragma once

#include "BrowserData/Profile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The files that let browsers find the application: native-messaging host manifests, and the
// offer through which a Chromium browser proposes the extension from its store. Both are written
// only when their contents differ from the file on disk, so callers may ask after every refresh.
namespace BrowserExtension {

// Where the browser looks for the host manifest, in order. Browsers in the macOS layout (and the
// simulated world's) read the Chromium family's from their data folder, Brave's also from
// Chrome's folder, Firefox's from Mozilla's folder beside the data folders. Browsers installed
// the Linux way read the Chromium family's from their data folder and Firefox's from
// ~/.mozilla/native-messaging-hosts. Nothing for Safari, which has no native-messaging host.
QStringList manifestURLs(const Browser& browser);
std::optional<QString> manifestURL(const Browser& browser);

// The manifest naming executable for a browser of this family; the same arguments always give
// the same bytes.
QByteArray manifest(const QString& executable, Family family);

// Whether executable may be named in a manifest: a browser runs whatever the manifest names, so
// the file (after its links) must be a regular executable that only the user or root can change,
// in a folder that only they can write, below folders that no one else can swap.
bool isTrustedExecutable(const QString& executable);

// Writes the manifests naming executable (its path with every link resolved) for every browser
// but Safari whose data folder exists;
// the browsers for which a manifest was created or changed, in order. Nothing is written for an
// executable that is not trusted, and a file already holding the same bytes is never rewritten.
std::vector<BrowserPtr> install(const std::vector<BrowserPtr>& browsers, const QString& executable);

// Removes every manifest of the browsers, then the Chromium family's offer files. Failures are
// ignored.
void uninstall(const std::vector<BrowserPtr>& browsers);

// The offer file a Chromium browser in the macOS layout reads from its data folder. Nothing for
// other families and for browsers installed the Linux way, which read offers only from system
// folders.
std::optional<QString> storeOfferURL(const Browser& browser);

// The offer file's contents: one line naming the store's update service.
QByteArray storeOffer();

// Writes the offer file for the browsers that read one and whose data folder exists; those whose
// file was created or changed, in order.
std::vector<BrowserPtr> offerFromStore(const std::vector<BrowserPtr>& browsers);

}
