/*
 * Matches an extension's token against the index's profiles, going through withIndex so that a
 * missing index is built first.
 */
#include "Store/Store.h"

#include "Bridge/ExtensionProfile.h"

void Store::extensionProfile(const QString& token, const std::optional<QString>& firefox,
                             std::function<void(const ProfilePtr&)> done) {
    withIndex([token, firefox, done = std::move(done)](Store&, const Index& index) {
        done(BrowserExtension::profile(token, firefox, index.profiles()));
    });
}
