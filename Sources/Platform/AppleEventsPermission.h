#pragma once

#include <QString>

#include <functional>

// Whether this application may send Apple events to another one, asked per bundle identifier.
// The answers are the system's numbers: 0 allowed, -1743 refused by the user, -600 the target is
// not running; anything else means the user was not asked yet. No application can be reached by
// Apple events here, so every target answers `targetNotRunning`.
namespace AppleEventsPermission {

inline constexpr int allowed = 0;
inline constexpr int refusedByUser = -1743;
inline constexpr int targetNotRunning = -600;

// Asks about events of any class and id sent to bundleID. With askUser the system may show its
// consent dialog and block the calling thread until it is answered.
int determine(const QString& bundleID, bool askUser);

// Replaces the answer for this process; an empty function restores the system's.
void setForTesting(std::function<int(const QString& bundleID, bool askUser)> answer = {});

}
