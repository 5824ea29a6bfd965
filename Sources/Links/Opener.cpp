#include "Links/Opener.h"

#include "Base/Sites.h"
#include "Base/Text.h"
#include "Base/Url.h"
#include "BrowserData/SimulationSwitch.h"
#include "Links/BrowserTabs.h"
#include "Links/ProfileWindows.h"
#include "Links/SafariWindows.h"
#include "Links/Singleton.h"
#include "Platform/MainQueue.h"
#include "Platform/Workspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>
#include <QUrl>
#include <QUuid>

#include <mutex>

namespace Opener {
namespace {

constexpr double forwardDelay = 0.3;   // before the new window is brought forward; between marker tries
constexpr double runningDelay = 4.0;   // before a launched browser must still run
constexpr double handOffWait = 5.0;    // for the running browser's answer
constexpr int raiseTries = 3;
constexpr int markerTries = 25;

bool installed(const Browser& browser) {
    return !browser.app().isEmpty() && QFileInfo::exists(browser.app());
}

QString privateSwitch(const QString& bundleID) {
    const QString id = Text::lower(bundleID);
    if (id.startsWith(u"com.microsoft.edgemac"))
        return QStringLiteral("--inprivate");
    if (id.startsWith(u"com.operasoftware."))
        return QStringLiteral("--private");
    return QStringLiteral("--incognito");
}

// Everything but ASCII letters and digits percent-encoded, as UTF-8.
QString encodedAll(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArray(), "-._~"));
}

// The add-on's address that opens a link in a container: a container profile's name is the
// container's name followed by " container".
QString containerAddress(const Profile& profile, const QString& link) {
    const QString& name = profile.name();
    const QString container = name.left(std::max<qsizetype>(0, name.size() - 10));
    return QStringLiteral("ext+container:name=") + encodedAll(container) + QStringLiteral("&url=") + encodedAll(link);
}

void bringForward(const ProfilePtr& profile, const std::optional<QString>& url) {
    MainQueue::after(forwardDelay, [profile, url] {
        const Browser& browser = profile->browser();
        // Windows are raised only by application here, so a Firefox profile's own process cannot
        // be singled out: its browser comes to the front.
        if (browser.family() == Family::chromium && url)
            raiseWindow(browser.bundleID(), *url, raiseTries);
        activate(browser.bundleID());
    });
}

// A launcher that handed its command line to a copy already running ends at once with status 0;
// only one that ended otherwise, with no copy of the browser running, quit.
void confirmRunning(const ProfilePtr& profile, std::shared_ptr<const Workspace::Child> child, Completion completion) {
    MainQueue::after(runningDelay, [profile, child = std::move(child), completion = std::move(completion)] {
        const Browser& browser = profile->browser();
        if (child->state() != Workspace::Child::State::failed || isRunning(browser.bundleID()))
            completion(Opened{});
        else
            completion(
                Failed{QCoreApplication::translate("Opener", "%1 quit right after starting").arg(browser.name())});
    });
}

void launch(const ProfilePtr& profile, const std::optional<QString>& url, bool privately, Completion completion) {
    const Browser& browser = profile->browser();
    const auto result = Workspace::current()->launch(browser.app(), arguments(*profile, url, privately));
    if (const auto* error = std::get_if<Workspace::Error>(&result)) {
        // Here no second launcher takes the same arguments: what cannot be spawned cannot be opened.
        fallback(profile, url, error->description, std::move(completion));
        return;
    }
    bringForward(profile, url);
    confirmRunning(profile, std::get<Workspace::Launched>(result).child, std::move(completion));
}

void handOff(const ProfilePtr& profile, const std::optional<QString>& url, Completion completion) {
    const Browser& browser = profile->browser();
    const auto command = Workspace::command(browser.app());
    const QString argv0 = command ? command->first() : browser.app();
    const QStringList handed = arguments(*profile, url, false);
    const QString cwd = QDir::currentPath();
    QThreadPool::globalInstance()->start([profile, url, completion, data = browser.data(), argv0, handed, cwd] {
        const Singleton::Result result = Singleton::send(data, argv0, handed, cwd, handOffWait);
        MainQueue::post([profile, url, completion, result] {
            if (std::holds_alternative<Singleton::Ack>(result) || std::holds_alternative<Singleton::NoReply>(result)) {
                bringForward(profile, url);
                completion(Opened{});
            } else if (std::holds_alternative<Singleton::TimedOut>(result)) {
                // A browser that took the command line and hangs: another launch would hand it
                // to the same browser, so only the fallback is left.
                fallback(profile, url,
                         QCoreApplication::translate("Opener", "%1 didn't answer").arg(profile->browser().name()),
                         completion);
            } else {
                launch(profile, url, false, completion);
            }
        });
    });
}

void sendOn(const QString& bundleID, const QString& marker, int tries) {
    if (run(Scripts::sendOn(bundleID, marker)) || tries < 2)
        return;
    MainQueue::after(forwardDelay, [bundleID, marker, tries] { sendOn(bundleID, marker, tries - 1); });
}

}

void open(const ProfilePtr& profile, const std::optional<QString>& url, bool privately, Completion completion) {
    const Browser& browser = profile->browser();
    const bool isPrivate = privately && browser.family() != Family::safari;
    if (url && !isWebLink(*url))
        return deliver(completion, Failed{QCoreApplication::translate("Opener", "it isn't a web link")});
    if (Simulation::active()) {
        const auto hook = Simulation::openOutcome();
        return deliver(completion, hook ? hook(*profile, url) : Outcome(Opened{}));
    }
    if (const auto reason = problem(*profile))
        return fallback(profile, url, *reason, std::move(completion));
    if (!url && !isPrivate && raiseOpenWindow(*profile))
        return deliver(completion, Opened{});
    if (browser.family() == Family::safari)
        return openSafari(profile, url, completion, [profile, url, completion](const QString& reason) {
            fallback(profile, url, reason, completion);
        });
    if (isPrivate || browser.family() == Family::firefox || !isRunning(browser.bundleID()))
        return launch(profile, url, isPrivate, std::move(completion));
    handOff(profile, url, std::move(completion));
}

namespace {

// A profile folder is passed as the option's value; one that begins with "-" would read as another
// option, so it goes with a "./" in front, which names the same folder.
QString folderArgument(const QString& folder) {
    return folder.startsWith(u'-') ? QStringLiteral("./") + folder : folder;
}

}

QStringList arguments(const Profile& profile, const std::optional<QString>& url, bool privately) {
    QStringList list;
    switch (profile.browser().family()) {
    case Family::chromium:
        list << QStringLiteral("--profile-directory=") + profile.id();
        if (privately)
            list << privateSwitch(profile.browser().bundleID());
        if (url)
            list << QStringLiteral("--") << *url;
        break;
    case Family::firefox:
        if (privately) {
            // A container has no private windows of its own: its base profile's opens.
            list << QStringLiteral("--profile") << folderArgument(profile.container() ? profile.path() : profile.id())
                 << QStringLiteral("--private-window");
            if (url)
                list << *url;
        } else if (!profile.container()) {
            list << QStringLiteral("--profile") << folderArgument(profile.id());
            if (url)
                list << QStringLiteral("--new-tab") << *url;
        } else {
            list << QStringLiteral("--profile") << folderArgument(profile.path());
            if (url)
                list << QStringLiteral("--new-tab") << containerAddress(profile, *url);
        }
        break;
    case Family::safari:
        break;
    }
    return list;
}

bool canOpenPrivately(const Profile& profile) {
    return profile.browser().family() != Family::safari;
}

std::optional<QString> problem(const Profile& profile) {
    const Browser& browser = profile.browser();
    if (!installed(browser))
        return QCoreApplication::translate("Opener", "%1 isn't installed anymore").arg(browser.name());
    if (browser.family() == Family::safari)
        return std::nullopt;
    if (!QFileInfo::exists(profile.path()))
        return QCoreApplication::translate("Opener", "the profile no longer exists");
    return std::nullopt;
}

bool mayClickMenus() {
    return WindowSystem::current()->trusted();
}

std::optional<QString> openPlain(const QString& url, const Browser& browser) {
    if (!isWebLink(url) || !Url::parse(url))
        return QCoreApplication::translate("Opener", "it isn't a web link");
    if (Simulation::active())
        return std::nullopt;
    const auto result = Workspace::current()->openUrls({url}, browser.app());
    if (const auto* error = std::get_if<Workspace::Error>(&result))
        return error->description;
    return std::nullopt;
}

void openExtensionsPage(const ProfilePtr& profile) {
    if (profile->browser().family() != Family::chromium)
        return;
    const QString marker = QStringLiteral("http://127.0.0.1:9/add-extension-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(8);
    open(profile, marker, false, [](const Outcome&) {});
    if (Simulation::active())
        return;
    MainQueue::after(forwardDelay,
                     [bundleID = profile->browser().bundleID(), marker] { sendOn(bundleID, marker, markerTries); });
}

void fallback(const ProfilePtr& profile, const std::optional<QString>& url, const QString& reason,
              Completion completion) {
    const Browser& browser = profile->browser();
    if (!url || !isWebLink(*url) || !Url::parse(*url) || !installed(browser))
        return deliver(completion, Failed{reason});
    const auto result = Workspace::current()->openUrls({*url}, browser.app());
    if (std::holds_alternative<Workspace::Launched>(result))
        deliver(completion, OpenedInstead{reason});
    else
        deliver(completion, Failed{reason});
}

}

namespace Simulation {
namespace {

// Set by the self-test and the bridge harness on the main thread, read where the opener runs.
std::mutex lock;
OpenOutcome outcomeHook;

}

OpenOutcome openOutcome() {
    std::lock_guard guard(lock);
    return outcomeHook;
}

void setOpenOutcome(OpenOutcome hook) {
    std::lock_guard guard(lock);
    outcomeHook = std::move(hook);
}

}
