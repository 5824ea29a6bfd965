/*
 * Opens a link, or just a window, in a chosen Safari profile by running AppleScript against
 * Safari's menus. openSafari picks the route: openDirectly when there is one profile or no
 * permission to click, otherwise a launch, then safariWindow clicking until a window opens, then
 * putLink. The steps share no state: profile, link and callbacks travel in the queued closures,
 * and each path ends in one completion or one fallback.
 */
#include "Links/SafariWindows.h"

#include "Base/Url.h"
#include "Links/BrowserTabs.h"
#include "Links/ProfileWindows.h"
#include "Platform/MainQueue.h"
#include "Platform/ScriptHost.h"
#include "Platform/WindowSystem.h"
#include "Platform/Workspace.h"

#include <QCoreApplication>

namespace Opener {
namespace {

constexpr int clickTries = 10;
constexpr double clickPause = 0.3;
constexpr double linkPause = 0.4;
// The one script error that ends the attempts at once: while control of Safari is refused, another
// click would fail the same way.
constexpr int refusedControl = -1743;

ScriptHost::Answer runWithTimeout(const QString& body) {
    return ScriptHost::run(QStringLiteral("with timeout of 3 seconds\n") + body + QStringLiteral("\nend timeout"));
}

// Opens the link with Safari in whatever window it chooses, or only brings Safari forward.
void openDirectly(const ProfilePtr& profile, const std::optional<QString>& url, Outcome success,
                  Completion completion) {
    const Browser& browser = profile->browser();
    // A link that doesn't parse is handled like no link: Safari comes forward and success is
    // delivered.
    if (url && Url::parse(*url)) {
        const auto result = Workspace::current()->openUrls({*url}, browser.app());
        if (const auto* error = std::get_if<Workspace::Error>(&result))
            return deliver(completion, Failed{error->description});
        return deliver(completion, std::move(success));
    }
    activate(browser.bundleID());
    deliver(completion, std::move(success));
}

void putLink(const QString& url, const Completion& completion, const Fallback& fallback) {
    const auto answer = runWithTimeout(Scripts::safariLink(url));
    if (std::holds_alternative<ScriptHost::Error>(answer))
        return fallback(QCoreApplication::translate("Opener", "Safari didn't take the link in the new window"));
    deliver(completion, Opened{});
}

void safariWindow(const ProfilePtr& profile, const std::optional<QString>& url, int tries, Completion completion,
                  Fallback fallback) {
    const auto answer = runWithTimeout(Scripts::safariMenu(profile->name()));
    const auto* error = std::get_if<ScriptHost::Error>(&answer);
    if (!error) {
        if (!url)
            return deliver(completion, Opened{});
        // safariLink writes to whichever window is in front, so the new one gets 0.4 s to come
        // forward; sooner, the link could replace the page of an older window.
        MainQueue::after(linkPause, [url = *url, completion, fallback] { putLink(url, completion, fallback); });
        return;
    }
    if (error->number == refusedControl)
        return fallback(QCoreApplication::translate("Opener", "macOS blocks Brevanto from controlling Safari"));
    if (tries < 2)
        return fallback(
            QCoreApplication::translate("Opener", "Safari's File menu has no window for “%1”").arg(profile->name()));
    MainQueue::after(clickPause, [profile, url, tries, completion = std::move(completion), fallback] {
        safariWindow(profile, url, tries - 1, completion, fallback);
    });
}

}

namespace Scripts {

QString safariMenu(const QString& profileName) {
    const QString name = scriptQuoted(profileName);
    // The exact title is sought first because "contains" alone could let profile "Work" take "New
    // Homework Window". When neither lookup matches, the script raises an error, which
    // safariWindow answers with another try.
    return QStringLiteral("tell application \"System Events\" to tell process \"Safari\"\n"
                          "    set m to menu 1 of menu item 1 of menu 1 of menu bar item 3 of menu bar 1\n"
                          "    set target to missing value\n"
                          "    repeat with i in menu items of m\n"
                          "        if name of i is \"New ")
        + name
        + QStringLiteral(" Window\" then set target to i\n"
                         "    end repeat\n"
                         "    if target is missing value then set target to first menu item of m whose name "
                         "contains \"")
        + name + QStringLiteral("\"\n    click target\nend tell");
}

QString safariLink(const QString& link) {
    return QStringLiteral("tell application id \"com.apple.Safari\" to set URL of current tab of front window to \"")
        + scriptQuoted(link) + u'"';
}

}

void openSafari(const ProfilePtr& profile, const std::optional<QString>& url, Completion completion,
                Fallback fallback) {
    const Browser& browser = profile->browser();
    if (browser.profiles().size() == 1)
        return openDirectly(profile, url, Opened{}, std::move(completion));
    // Clicking another application's menus needs the Accessibility permission.
    if (WindowSystem::current()->trusted()) {
        const auto result = Workspace::current()->launch(browser.app(), {});
        if (const auto* error = std::get_if<Workspace::Error>(&result))
            return deliver(completion, Failed{error->description});
        // From here the outcome arrives later, through the main queue; openSafari itself returns
        // before any click.
        MainQueue::post([profile, url, completion = std::move(completion), fallback = std::move(fallback)] {
            safariWindow(profile, url, clickTries, completion, fallback);
        });
        return;
    }
    openDirectly(
        profile, url,
        OpenedInstead{QCoreApplication::translate("Opener", "Picking a Safari profile is not available on Linux")},
        std::move(completion));
}

}
