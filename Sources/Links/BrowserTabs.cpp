/*
 * Builds small AppleScript texts, sends them to a browser and reduces whatever comes back to a
 * bool or an optional. A caller's link or tab goes through a Scripts builder, which wraps its
 * lines with tellBlock, and then through runWithTimeout; the receiving function checks the
 * answer's type before using it. A TabRef read by frontTab or openedTab can later be given to
 * closeTab, which identifies the tab by its ids and its recorded address. Some checks come before
 * any script: the stored permission, the simulation switch and the text of the profile's session
 * file.
 */
#include "Links/BrowserTabs.h"
#include "Links/ProfileWindows.h"

#include "Base/Sites.h"
#include "Base/Text.h"
#include "Base/Url.h"
#include "BrowserData/SimulationSwitch.h"
#include "Platform/AppleEventsPermission.h"
#include "Platform/Bundle.h"
#include "Platform/Files.h"
#include "Platform/MainQueue.h"
#include "Platform/ProcessRunner.h"
#include "Platform/ScriptHost.h"

#include <QDir>
#include <QThreadPool>

namespace Opener {
namespace {

// The newest session file is read whole; a real one stays far below this.
constexpr qint64 sessionCap = qint64(512) << 20;

// With returnsFalse, a script whose lines reach their end without a return answers false instead
// of the value of its last statement, so run() gets a Boolean either way. The front-tab script
// passes false because it returns a list itself.
QString tellBlock(const QString& bundleID, const QStringList& lines, bool returnsFalse) {
    QString text = QStringLiteral("tell application id \"") + scriptQuoted(bundleID) + QStringLiteral("\"\n");
    for (const QString& line : lines)
        text += line + u'\n';
    text += QStringLiteral("end tell");
    if (returnsFalse)
        text += QStringLiteral("\nreturn false");
    return text;
}

ScriptHost::Answer runWithTimeout(const QString& script) {
    return ScriptHost::run(QStringLiteral("with timeout of 3 seconds\n") + script + QStringLiteral("\nend timeout"));
}

// Text is refused by type because QVariant would convert "12" to 12 without complaint. The range
// test comes before the cast, so 2147483648 gives nothing rather than a wrapped number.
std::optional<int> int32Of(const QVariant& value) {
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    if (!ok || value.typeId() == QMetaType::QString || number < INT32_MIN || number > INT32_MAX)
        return std::nullopt;
    return int(number);
}

std::optional<QString> hostWithoutWww(const QString& link) {
    auto host = hostOf(link);
    if (!host || host->isEmpty())
        return std::nullopt;
    if (host->startsWith(u"www."))
        host->remove(0, 4);
    return host;
}

}

// The surrounding quotation marks are left to the caller. For example, a"b\c becomes a\"b\\c, so
// an address cannot close the literal it is placed in.
QString scriptQuoted(QStringView value) {
    QString quoted;
    quoted.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            quoted += QStringLiteral("\\\\");
            break;
        case '"':
            quoted += QStringLiteral("\\\"");
            break;
        case '\r':
            quoted += QStringLiteral("\\r");
            break;
        case '\n':
            quoted += QStringLiteral("\\n");
            break;
        case '\t':
            quoted += QStringLiteral("\\t");
            break;
        default:
            quoted += c.unicode() < 0x20 || c.unicode() == 0x7f ? QChar(0xfffd) : c;
        }
    }
    return quoted;
}

namespace Scripts {

// The order of the list is a contract with Opener::frontTab, which reads the address, the window
// id and the tab id by position.
QString frontTab(const QString& bundleID) {
    return tellBlock(
        bundleID,
        {"    set w to front window", "    set t to active tab of w", "    return {URL of t, id of w, id of t}"},
        false);
}

// The active tab is set by its position, counted from 1, so i is raised before the comparison: a
// match on the third tab leaves i at 3. The first match ends the script.
QString switchToTab(const QString& bundleID, const QString& link) {
    return tellBlock(bundleID,
                     {"    repeat with w in windows", "        set i to 0", "        repeat with t in tabs of w",
                      "            set i to i + 1", "            if URL of t is \"" + scriptQuoted(link) + "\" then",
                      "                set active tab index of w to i", "                set index of w to 1",
                      "                activate", "                return true", "            end if",
                      "        end repeat", "    end repeat"},
                     true);
}

// Two passes, so that an exact match in a rear window wins over a mere host match in the front
// one. Only active tabs are compared. An empty host skips the second pass, since every address
// contains the empty text. The script reorders windows but does not activate the application.
QString raiseWindow(const QString& bundleID, const QString& link, const QString& bareHost) {
    const QString host = scriptQuoted(bareHost);
    return tellBlock(
        bundleID,
        {"    repeat with w in windows", "        if URL of active tab of w is \"" + scriptQuoted(link) + "\" then",
         "            set index of w to 1", "            return true", "        end if", "    end repeat",
         "    if \"" + host + "\" is not \"\" then", "        repeat with w in windows",
         "            if URL of active tab of w contains \"" + host + "\" then", "                set index of w to 1",
         "                return true", "            end if", "        end repeat", "    end if"},
        true);
}

// The address is compared again just before closing, so a tab that has moved on to another page
// stays open. If the tab or window is gone, the try block absorbs the error and the answer is
// false.
QString closeTab(const QString& bundleID, const TabRef& tab) {
    return tellBlock(
        bundleID,
        {"    try",
         "        set t to tab id " + QString::number(tab.tab) + " of window id " + QString::number(tab.window),
         "        if URL of t is \"" + scriptQuoted(tab.url) + "\" then", "            close t",
         "            return true", "        end if", "    end try"},
        true);
}

// The marker must be an address that no other tab shows, because the first tab showing it is
// navigated away and brought to the front.
QString sendOn(const QString& bundleID, const QString& marker) {
    return tellBlock(bundleID,
                     {"    repeat with w in windows", "        set n to 0", "        repeat with t in tabs of w",
                      "            set n to n + 1", "            if URL of t is \"" + scriptQuoted(marker) + "\" then",
                      "                set URL of t to \"chrome://extensions/\"",
                      "                set active tab index of w to n", "                set index of w to 1",
                      "                return true", "            end if", "        end repeat", "    end repeat"},
                     true);
}

}

bool run(const QString& script) {
    const auto answer = runWithTimeout(script);
    const auto* value = std::get_if<QVariant>(&answer);
    // The type is tested as well as the value, since toBool() would also accept a non-zero number
    // or a text such as "yes".
    return value && value->typeId() == QMetaType::Bool && value->toBool();
}

ScriptPermission scriptPermission(const QString& bundleID) {
    switch (AppleEventsPermission::determine(bundleID, false)) {
    case AppleEventsPermission::allowed:
        return ScriptPermission::allowed;
    case AppleEventsPermission::refusedByUser:
        return ScriptPermission::denied;
    case AppleEventsPermission::targetNotRunning:
        return ScriptPermission::notRunning;
    // Every other result, errors included, counts as not asked.
    default:
        return ScriptPermission::notAsked;
    }
}

// A browser that is not running also gives false, which matters because a tell block could
// otherwise launch it.
bool mayScript(const QString& bundleID) {
    return scriptPermission(bundleID) == ScriptPermission::allowed;
}

void askToScript(const QStringList& bundleIDs) {
    // The consent dialog blocks until answered, so it never runs on the main thread.
    QThreadPool::globalInstance()->start([bundleIDs] {
        // One job asks for the browsers in turn, so their dialogs do not compete.
        for (const QString& bundleID : bundleIDs)
            AppleEventsPermission::determine(bundleID, true);
    });
}

void askAgain(const QStringList& bundleIDs) {
    QThreadPool::globalInstance()->start([bundleIDs] {
        // The reset comes first because a remembered answer would be returned without a dialog.
        // Without a bundle identifier it is skipped, and the questions are still put.
        if (const auto ours = Bundle::mainIdentifier())
            ProcessRunner::run(QStringLiteral("/usr/bin/tccutil"), {"reset", "AppleEvents", *ours});
        for (const QString& bundleID : bundleIDs)
            AppleEventsPermission::determine(bundleID, true);
    });
}

bool inSession(const Profile& profile, const QString& link) {
    const QDir sessions(profile.path() + QStringLiteral("/Sessions"));
    std::optional<QString> newest;
    for (const QString& name :
         sessions.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (name.startsWith(u"Session_") && (!newest || Text::plainLess(*newest, name)))
            newest = name;
    if (!newest)
        return false;
    const auto bytes = Files::readRegular(sessions.filePath(*newest), sessionCap, false);
    return bytes && bytes->contains(link.toUtf8());
}

bool sameSite(const QString& a, const QString& b) {
    const auto first = hostWithoutWww(a);
    const auto second = hostWithoutWww(b);
    return first && second && *first == *second;
}

std::optional<TabRef> frontTab(const QString& bundleID) {
    if (Simulation::active())
        return std::nullopt;
    const auto answer = runWithTimeout(Scripts::frontTab(bundleID));
    const auto* value = std::get_if<QVariant>(&answer);
    if (!value || value->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList items = value->toList();
    if (items.size() != 3 || items[0].typeId() != QMetaType::QString)
        return std::nullopt;
    const auto window = int32Of(items[1]);
    const auto tab = int32Of(items[2]);
    if (!window || !tab)
        return std::nullopt;
    return TabRef{items[0].toString(), *window, *tab};
}

std::optional<TabRef> openedTab(const Profile& profile, const QString& link) {
    if (profile.browser().family() != Family::chromium)
        return std::nullopt;
    auto front = frontTab(profile.browser().bundleID());
    // The site is compared rather than the full link, as the page may have redirected within it.
    // The result keeps the address actually shown, which closeTab compares later.
    if (!front || !sameSite(front->url, link))
        return std::nullopt;
    return front;
}

bool closeTab(const QString& bundleID, const TabRef& tab) {
    if (Simulation::active())
        return true;
    return run(Scripts::closeTab(bundleID, tab));
}

bool canCloseTab(const Profile& profile) {
    return profile.browser().family() == Family::chromium;
}

// The cheap checks run before any session file is read. The profile must be the very object held
// in browser.profiles(), because the loop recognises it by pointer; a copy would count as another
// profile showing the link.
bool switchToTab(const Profile& profile, const QString& link) {
    const Browser& browser = profile.browser();
    if (Simulation::active() || browser.family() != Family::chromium || !mayScript(browser.bundleID())
        || !inSession(profile, link))
        return false;
    // A window showing the link cannot be told apart from another profile's that shows it too.
    for (const ProfilePtr& other : browser.profiles())
        if (other.get() != &profile && inSession(*other, link))
            return false;
    return run(Scripts::switchToTab(browser.bundleID(), link));
}

// The script runs at least once, even for tries of 0. With 3 tries it runs up to three times, each
// 0.4 s after the previous failure, and permission is read again every time.
void raiseWindow(const QString& bundleID, const QString& showing, int tries) {
    if (!mayScript(bundleID))
        return;
    // Text that does not parse leaves the host empty, so only the exact match remains.
    const auto url = Url::parse(showing);
    QString bareHost = url ? url->host().value_or(QString()) : QString();
    bareHost.remove(QStringLiteral("www."));
    if (run(Scripts::raiseWindow(bundleID, showing, bareHost)) || tries < 2)
        return;
    // The strings are captured by value because the caller's may be gone by then. Activation
    // follows the retry whether or not it found a window.
    MainQueue::after(0.4, [bundleID, showing, tries] {
        raiseWindow(bundleID, showing, tries - 1);
        activate(bundleID);
    });
}

}
