/*
 * Decides which setup pages exist for an index, finds and moves the page on show, and builds the
 * frame's texts, all as functions that keep no state. The list made by pages() is what current(),
 * position() and stepped() take; because it can change as the index does, each of them copes with
 * a page that is no longer in it. found() and extensionBrowsers() make sentence fragments, which
 * subtitle() and title() then set into their own translated sentences.
 */
#include "Interface/Setup/SetupPages.h"

#include "Bridge/BrowserExtension.h"
#include "Interface/Controls/Texts.h"
#include "Interface/Settings/SettingsTabs.h"
#include "Store/Store.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>

namespace SetupPages {

namespace {

// pageFromRaw() searches only this list, so a page added to the enum but not here could be saved
// and never read back.
constexpr std::array allPages = {Page::permissions, Page::browsers, Page::addExtension, Page::safari,
                                 Page::pageSearch,  Page::choices,  Page::done};

}

// These strings are what gets saved, so renaming one makes a page saved earlier unreadable:
// pageFromRaw() then returns nothing. They are kept apart from the translated titles for the same
// reason.
QString rawValue(Page page) {
    switch (page) {
    case Page::permissions:
        return QStringLiteral("permissions");
    case Page::browsers:
        return QStringLiteral("browsers");
    case Page::addExtension:
        return QStringLiteral("addExtension");
    case Page::safari:
        return QStringLiteral("safari");
    case Page::pageSearch:
        return QStringLiteral("pageSearch");
    case Page::choices:
        return QStringLiteral("choices");
    case Page::done:
        return QStringLiteral("done");
    }
    return {};
}

// Inverts rawValue() by trying each page, so the two cannot disagree on spelling. The match is
// exact and case-sensitive: "safari" gives the page, "Safari" and "" give nothing.
std::optional<Page> pageFromRaw(const QString& text) {
    for (Page page : allPages) {
        if (rawValue(page) == text)
            return page;
    }
    return std::nullopt;
}

// Pages are appended in the enum's order, which is the order the user steps through. The first and
// the last three are added unconditionally, so the result is never empty. With scripting offered
// but no page for either extension it is permissions, browsers, pageSearch, choices, done.
std::vector<Page> pages(const std::shared_ptr<const Index>& index, const Offers& offers) {
    std::vector<Page> result{Page::permissions};
    if (offers.scripting || offers.windowControl)
        result.push_back(Page::browsers);
    if (!SettingsTabs::extensionProfiles(index).empty())
        result.push_back(Page::addExtension);
    // The index may be null, so it is tested before browsers() is called on it.
    if (offers.safariExtension && index && BrowserExtension::offeredInSafari(index->browsers()))
        result.push_back(Page::safari);
    result.insert(result.end(), {Page::pageSearch, Page::choices, Page::done});
    return result;
}

// A picked page hides start even when it is not in the list: with safari picked, choices as start
// and safari no longer shown, the result is the first page, not choices.
Page current(const std::vector<Page>& pages, std::optional<Page> picked, std::optional<Page> start) {
    const std::optional<Page> wanted = picked ? picked : start;
    if (wanted && std::find(pages.begin(), pages.end(), *wanted) != pages.end())
        return *wanted;
    return pages.empty() ? Page::permissions : pages.front();
}

// A result of 0 means either the first page or a missing one; the caller cannot tell which.
int position(const std::vector<Page>& pages, Page page) {
    const auto found = std::find(pages.begin(), pages.end(), page);
    return found == pages.end() ? 0 : int(found - pages.begin());
}

Page stepped(const std::vector<Page>& pages, Page page, int step) {
    // Without this, last would be -1 and std::clamp would get an upper bound below its lower one,
    // which is undefined.
    if (pages.empty())
        return page;
    const int last = int(pages.size()) - 1;
    // With four pages, +1 from position 3 gives 4, clamped back to 3. A page missing from the list
    // counts as position 0, so +1 leads to the second page.
    return pages[size_t(std::clamp(position(pages, page) + step, 0, last))];
}

QString joined(const QStringList& names) {
    // value(0) yields an empty string for an empty list, where indexing would be out of range.
    if (names.size() < 2)
        return names.value(0);
    return Texts::fill(QCoreApplication::translate("SetupPages", "%1 and %2"),
                       {names.mid(0, names.size() - 1).join(QStringLiteral(", ")), names.back()});
}

namespace {

// Duplicates are dropped by name, so two browsers with the same name appear once. Null profiles
// are skipped.
QStringList browserNames(const std::vector<ProfilePtr>& profiles) {
    QStringList names;
    for (const ProfilePtr& profile : profiles) {
        if (profile && !names.contains(profile->browser().name()))
            names.append(profile->browser().name());
    }
    return names;
}

}

QString found(const std::vector<ProfilePtr>& profiles, bool hasIndex) {
    if (!profiles.empty()) {
        const QString browsers = joined(browserNames(profiles));
        if (profiles.size() == 1)
            return Texts::fill(QCoreApplication::translate("SetupPages", "Found 1 profile in %1"), {browsers});
        const int count = int(profiles.size());
        // translate() puts the count in for %n and picks the plural form, leaving %1 for
        // Texts::fill.
        return Texts::fill(QCoreApplication::translate("SetupPages", "Found %n profiles in %1", nullptr, count),
                           {browsers});
    }
    // The subtitle ends the sentence itself.
    return hasIndex ? Store::noProfileYet().chopped(1)
                    : QCoreApplication::translate("SetupPages", "Looking for your profiles…");
}

QStringList extensionBrowserNames(const std::vector<ProfilePtr>& extensionProfiles) {
    return browserNames(extensionProfiles);
}

QString extensionBrowsers(const std::vector<ProfilePtr>& extensionProfiles) {
    const QStringList names = extensionBrowserNames(extensionProfiles);
    // The fallback keeps title() from ending in "The extension for" with no name after it.
    return names.isEmpty() ? QStringLiteral("Chrome") : joined(names);
}

QStringList chromium(const std::shared_ptr<const Index>& index) {
    QStringList result;
    if (!index)
        return result;
    for (const BrowserPtr& browser : index->browsers()) {
        if (browser->family() == Family::chromium)
            result.append(browser->bundleID());
    }
    return result;
}

QString title(Page page, const QString& extensionBrowsers) {
    switch (page) {
    case Page::permissions:
        return QCoreApplication::translate("SetupPages", "Two things before your first link");
    case Page::browsers:
        return QCoreApplication::translate("SetupPages", "Your browsers");
    case Page::addExtension:
        return Texts::fill(QCoreApplication::translate("SetupPages", "The extension for %1"), {extensionBrowsers});
    case Page::safari:
        return QCoreApplication::translate("SetupPages", "The extension for Safari");
    case Page::pageSearch:
        return QCoreApplication::translate("SetupPages", "Search the pages you visited?");
    case Page::choices:
        return QCoreApplication::translate("SetupPages", "A few choices");
    case Page::done:
        return QCoreApplication::translate("SetupPages", "All set");
    }
    return {};
}

// Each argument matters to one page only: found to permissions, hotKeyLabel and isDefault to done.
// found must come without a full stop, since the permissions text adds one right after it.
QString subtitle(Page page, const QString& found, const QString& hotKeyLabel, bool isDefault) {
    switch (page) {
    case Page::permissions:
        return Texts::fill(QCoreApplication::translate("SetupPages",
                                                       "%1. Each permission is asked only because the app "
                                                       "needs it; you can change both later in Settings."),
                           {found});
    case Page::browsers:
        return QCoreApplication::translate(
            "SetupPages", "Two more permissions that make opening a link smoother. Both are optional.");
    case Page::addExtension:
        return QCoreApplication::translate(
            "SetupPages",
            "With it, a link you click in one profile moves to the profile where you use that site. "
            "Add it to each profile you click links in.");
    case Page::safari:
        return QCoreApplication::translate(
            "SetupPages", "Links clicked in Safari move to the right profile too, once the extension is on.");
    case Page::pageSearch:
        return QCoreApplication::translate(
            "SetupPages",
            "Forgot where you were watching a show, or which profile had that doc? The panel can "
            "find a page by a word from its title or address, in whichever profile you visited it.");
    case Page::choices:
        return QCoreApplication::translate("SetupPages",
                                           "Already set to what suits most people. Each one is in Settings too.");
    case Page::done:
        // Other apps' links reach Brevanto only once it is the default browser: until then the
        // page says what is left rather than what is not so.
        if (isDefault)
            return Texts::fill(QCoreApplication::translate("SetupPages",
                                                           "Press %1 from any app to open the panel. Links you click "
                                                           "in other apps now go to the right profile."),
                               {hotKeyLabel});
        return Texts::fill(QCoreApplication::translate("SetupPages",
                                                       "Press %1 from any app to open the panel. Links you click in "
                                                       "other apps go to the right profile once Brevanto is your "
                                                       "default browser, in Settings › Links."),
                           {hotKeyLabel});
    }
    return {};
}

}
