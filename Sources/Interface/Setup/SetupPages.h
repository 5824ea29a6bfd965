#pragma once

#include "BrowserData/Profile.h"
#include "Platform/SystemOffers.h"
#include "Ranking/Index.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// The first-run setup's pages and the texts around them, apart from any view: which pages exist
// for an index, where a step leads, and the titles and sentences the frame shows.
namespace SetupPages {

// The pages in their order; the raw value is what "setupPage" keeps.
enum class Page { permissions, browsers, addExtension, safari, pageSearch, choices, done };

QString rawValue(Page page);
// The page with exactly that raw value, or nothing.
std::optional<Page> pageFromRaw(const QString& text);

// What the system offers of the steps some pages ask for; by default this system's. A page or
// summary row whose every step is missing is left out.
struct Offers {
    bool scripting = SystemOffers::scripting;
    bool windowControl = SystemOffers::windowControl;
    bool safariExtension = SystemOffers::safariExtension;
    bool operator==(const Offers&) const = default;
};

// The pages shown now: permissions; browsers when scripting or window control is offered;
// addExtension when a profile can take the extension; safari when Safari's extension deserves an
// offer and is offered; then pageSearch, choices, done. Four here without an index.
std::vector<Page> pages(const std::shared_ptr<const Index>& index, const Offers& offers = {});

// The page on show: picked, else start, when it is among pages; otherwise the first.
Page current(const std::vector<Page>& pages, std::optional<Page> picked, std::optional<Page> start);
// Where page stands among pages; 0 when it is not there.
int position(const std::vector<Page>& pages, Page page);
// The page a step leads to from page, held at both ends.
Page stepped(const std::vector<Page>& pages, Page page, int step);

// Names joined for a sentence: "A", "A and B", "A, B and C"; empty for none.
QString joined(const QStringList& names);

// "Found N profile(s) in …" over the store's profiles; "Looking for your profiles…" before the
// first index; with an index and no profile, Store::noProfileYet() without its full stop.
QString found(const std::vector<ProfilePtr>& profiles, bool hasIndex);

// The distinct browser names of the profiles, in the order they first appear.
QStringList extensionBrowserNames(const std::vector<ProfilePtr>& extensionProfiles);
// Those names joined; "Chrome" when there is none.
QString extensionBrowsers(const std::vector<ProfilePtr>& extensionProfiles);

// The bundle identifiers of the index's Chromium-family browsers, in its order.
QStringList chromium(const std::shared_ptr<const Index>& index);

QString title(Page page, const QString& extensionBrowsers);
// isDefault: whether Brevanto is the default browser, which decides what the last page promises.
QString subtitle(Page page, const QString& found, const QString& hotKeyLabel, bool isDefault);

}
