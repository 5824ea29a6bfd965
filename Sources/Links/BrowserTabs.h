#pragma once

#include "BrowserData/Profile.h"

#include <QString>
#include <QStringList>

#include <optional>

// Browser tabs and windows driven by Apple events: the front tab, switching to a tab that shows a
// link, raising the window that shows it, closing a tab opened for a link, and the permission to
// send such events. Each script runs inside a 3-second time-out; every failure is a plain result.
namespace Opener {

struct TabRef {    // a tab found by script
    QString url;   // what it showed when it was found
    int window = 0;
    int tab = 0;
    bool operator==(const TabRef&) const = default;
};

enum class ScriptPermission { allowed, denied, notAsked, notRunning };

// A value as the inside of a script's quoted text: backslash, quotation mark, CR, LF and tab
// escaped, any other control character replaced by U+FFFD (a script text has no escape for it,
// and it must never end the text or the line).
QString scriptQuoted(QStringView value);

// The script texts, without the time-out that the runner wraps around them.
namespace Scripts {
QString frontTab(const QString& bundleID);
QString switchToTab(const QString& bundleID, const QString& link);
QString raiseWindow(const QString& bundleID, const QString& link, const QString& bareHost);
QString closeTab(const QString& bundleID, const TabRef& tab);
QString sendOn(const QString& bundleID, const QString& marker);
}

// Runs script within the time-out; true only when it ran without error and answered true.
bool run(const QString& script);

ScriptPermission scriptPermission(const QString& bundleID);   // never asks the user
bool mayScript(const QString& bundleID);                      // allowed, without asking
// Ask the user where needed, on a worker thread; answers are read later with scriptPermission.
void askToScript(const QStringList& bundleIDs);
// Forgets every Apple-events answer given to this application, then asks again.
void askAgain(const QStringList& bundleIDs);

bool inSession(const Profile& profile, const QString& link);
bool sameSite(const QString& a, const QString& b);
std::optional<TabRef> frontTab(const QString& bundleID);
std::optional<TabRef> openedTab(const Profile& profile, const QString& link);
bool closeTab(const QString& bundleID, const TabRef& tab);
bool canCloseTab(const Profile& profile);
bool switchToTab(const Profile& profile, const QString& link);
// Brings the window whose active tab shows link to the front, trying again 0.4 s later on the main
// queue while tries are left.
void raiseWindow(const QString& bundleID, const QString& showing, int tries);

}
