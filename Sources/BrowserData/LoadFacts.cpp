#include "BrowserData/LoadFacts.h"

#include "Base/TaskGroup.h"
#include "Base/Text.h"
#include "BrowserData/Bookmarks.h"
#include "BrowserData/Chromium/ChromiumReader.h"
#include "BrowserData/Chromium/ChromiumSessions.h"
#include "BrowserData/Firefox/FirefoxReader.h"
#include "BrowserData/Firefox/FirefoxSessions.h"
#include "BrowserData/Safari/SafariProfiles.h"
#include "BrowserData/Tabs.h"

#include <QSet>

#include <mutex>

namespace {

// Safari's tabs of every profile lie in one database; pages of profiles Safari no longer lists
// go to the default profile.
QList<TabPage> safariPagesFor(const Profile& profile) {
    const auto all = safariTabs(profile.browser().data());
    if (profile.id() != u"Default")
        return all.value(Text::upper(profile.id()));
    QSet<QString> others;
    for (const auto& each : profile.browser().profiles())
        others.insert(Text::upper(each->id()));
    others.remove(QStringLiteral("DEFAULT"));
    QList<TabPage> pages;
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (it.key() == u"Default" || !others.contains(it.key()))
            pages += it.value();
    }
    return pages;
}

}

FactsPtr loadFacts(const Profile& profile) {
    FactsPtr facts;
    QList<TabPage> pages;
    switch (profile.browser().family()) {
    case Family::chromium:
        facts = loadChromium(profile);
        pages = chromiumTabs(profile.path());
        break;
    case Family::firefox:
        facts = loadFirefox(profile);
        pages = firefoxTabs(profile.path(), profile.container());
        break;
    case Family::safari:
        facts = loadSafari(profile);
        pages = safariPagesFor(profile);
        break;
    }
    addTabs(*facts, pages);
    return facts;
}

FactsPtr loadProfileFacts(const Profile& profile, bool bookmarks) {
    try {
        FactsPtr facts = loadFacts(profile);
        if (bookmarks)
            facts->bookmarks = loadBookmarks(profile);
        return facts;
    } catch (...) {
        // One profile that cannot be loaded (out of memory, say) leaves the others whole.
        return std::make_shared<Facts>();
    }
}

std::unordered_map<ProfilePtr, FactsPtr> loadAllFacts(const std::vector<ProfilePtr>& profiles, bool bookmarks) {
    std::unordered_map<ProfilePtr, FactsPtr> result;
    std::mutex lock;
    TaskGroup group;
    for (const ProfilePtr& profile : profiles) {
        group.run([profile, bookmarks, &result, &lock] {
            FactsPtr facts = loadProfileFacts(*profile, bookmarks);
            std::lock_guard guard(lock);
            result.emplace(profile, std::move(facts));
        });
    }
    group.wait();
    return result;
}
