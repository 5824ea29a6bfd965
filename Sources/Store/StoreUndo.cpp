/*
 * Takes back where a link was opened and lets the user pick again. undo starts from a known
 * choice, undoFrontTab from the tab in front, whose profile it first has to work out. Both call
 * pick, then note the old tab in pendingClose and the rejected profile in undone, and finally show
 * the panel.
 */
#include "Store/Store.h"

#include "Base/Sites.h"
#include "Links/BrowserTabs.h"
#include "Platform/Activation.h"
#include "Platform/Clock.h"

namespace {

// How long the last automatic open is trusted to name the profile of the front tab.
constexpr double lastOpenedTrusted = 600;

// The site a link is learned under; none for a link without host (a file link's is empty).
std::optional<QString> siteOfLink(const QString& link) {
    const auto host = hostOf(link);
    if (!host || host->isEmpty())
        return std::nullopt;
    return siteOfHost(*host);
}

Problem scriptingBlocked(const Browser& browser) {
    Problem problem;
    problem.bold = Store::tr("macOS blocks Brevanto from reading %1's tab.").arg(browser.name());
    problem.text = Store::tr(" Moving a tab needs it once, to see which link is open.");
    problem.automation = browser.bundleID();
    return problem;
}

}

std::optional<Opener::TabRef> Store::World::frontTab(const QString& bundleID) {
    return Opener::frontTab(bundleID);
}

std::optional<Opener::TabRef> Store::World::openedTab(const Profile& profile, const QString& link) {
    return Opener::openedTab(profile, link);
}

bool Store::World::inSession(const Profile& profile, const QString& link) {
    return Opener::inSession(profile, link);
}

Opener::ScriptPermission Store::World::scriptPermission(const QString& bundleID) {
    return Opener::scriptPermission(bundleID);
}

void Store::undo(const Choice& choice) {
    if (!choice.url || !choice.profile)
        return;
    // Link, profile and source are copied, so the later steps don't depend on choice or
    // routeSource staying the same while pick runs.
    const QString link = *choice.url;
    const ProfilePtr profile = choice.profile;
    const std::optional<QString> source = routeSource;
    // Looked up before pick. If no tab is found, the user can still pick again, but nothing is
    // noted for closing.
    const auto tab = world_->openedTab(*profile, link);
    pick(link, profile, source);
    if (tab)
        pendingClose = PendingClose{profile->browser().bundleID(), *tab, link};
    if (const auto site = siteOfLink(link))
        undone = Undone{*site, source, profile, link};
    emit showPanel();
}

void Store::undoFrontTab() {
    if (!index_)
        return beep();
    // The shared copy keeps the index and its browsers alive through the calls below.
    const IndexPtr index = index_;
    const auto front = Activation::frontmost();
    if (!front || !front->bundleID)
        return beep();
    BrowserPtr browser;
    for (const BrowserPtr& each : index->browsers()) {
        if (each->bundleID() == *front->bundleID && each->family() == Family::chromium) {
            browser = each;
            break;
        }
    }
    if (!browser)
        return beep();

    // No tab can mean that scripting is denied, which gets an explanation, or that there is
    // nothing to read, which just beeps.
    const auto tab = world_->frontTab(browser->bundleID());
    if (!tab) {
        if (world_->scriptPermission(browser->bundleID()) != Opener::ScriptPermission::denied)
            return beep();
        showHome();
        setProblem(scriptingBlocked(*browser));
        emit showPanel();
        return;
    }

    const QString link = tab->url;
    ProfilePtr profile;
    // The last open names the profile only if it is less than 600 seconds old, in the same Browser
    // object and on the same site: 300 seconds count, 600 do not. The address of the page may have
    // changed since, so sites are compared, not links.
    if (lastOpened && Clock::now() - lastOpened->at < lastOpenedTrusted && lastOpened->choice.profile
        && &lastOpened->choice.profile->browser() == browser.get() && lastOpened->choice.url
        && siteOfLink(*lastOpened->choice.url) == siteOfLink(link)) {
        profile = lastOpened->choice.profile;
    } else {
        // Only a tab that exactly one profile's session holds names its profile.
        int holders = 0;
        ProfilePtr holder;
        for (const ProfilePtr& each : browser->profiles()) {
            if (world_->inSession(*each, link)) {
                ++holders;
                holder = each;
            }
        }
        // With two holders the link could belong to either, so the profile stays null; pick still
        // runs, but undone is not set.
        if (holders == 1)
            profile = holder;
    }

    pick(link, profile, std::nullopt);
    pendingClose = PendingClose{browser->bundleID(), *tab, link};
    if (profile) {
        if (const auto site = siteOfLink(link))
            undone = Undone{*site, std::nullopt, profile, link};
    }
    emit showPanel();
}
