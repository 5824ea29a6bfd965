#pragma once

#include "BrowserData/Profile.h"
#include "Links/OpenerOutcome.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

namespace Opener {

// Opening a link, or only a profile's window, in one browser profile. Called on the main thread;
// nothing blocks it. Every call of open ends in exactly one outcome, delivered later on the main
// queue.

// Puts the link (or, with none, the profile) in front of the user in that profile: an open
// window raised, a running Chromium-family browser handed the command line through its singleton
// socket, the browser launched with the profile's arguments, or Safari's profile window; when the
// profile cannot be reached, the link opens in the browser without a profile and the outcome says
// why.
void open(const ProfilePtr& profile, const std::optional<QString>& url, bool privately, Completion completion);

// The command-line arguments that open the profile (and the link) in its browser; none for Safari.
// For the Chromium family the link always comes after "--", so it can never read as a switch.
QStringList arguments(const Profile& profile, const std::optional<QString>& url, bool privately);

bool canOpenPrivately(const Profile& profile);   // false for Safari only

// Why the profile cannot be opened as asked: its browser is gone, or (but for Safari) its folder.
std::optional<QString> problem(const Profile& profile);

// Whether this application may click other applications' menus; asked afresh at every call.
bool mayClickMenus();

// The failure reason that names a missing helper script.
inline const QString helperMissing = QStringLiteral("Brevanto's helper isn't saved yet");

inline constexpr bool controlsApps = true;

// Opens the link in the browser without choosing a profile, so the browser takes its own (and
// makes its first one when it has none). Nothing when the browser was started (the simulated world
// starts nothing), else why not; callers that need not tell may ignore it.
std::optional<QString> openPlain(const QString& url, const Browser& browser);

// Brings a Chromium profile's extensions page to the front; other profiles are ignored.
void openExtensionsPage(const ProfilePtr& profile);

// Opens the link in the browser without a profile and reports reason with the outcome:
// openedInstead when that worked, failed when it did not or there is no web link to open.
void fallback(const ProfilePtr& profile, const std::optional<QString>& url, const QString& reason,
              Completion completion);

}

// The simulated world's hook on opening: it lives with the opener, the one reader of it.
namespace Simulation {

// What opening the link (none: a plain window) in a profile reports while simulated; none means
// it opened.
using OpenOutcome = std::function<Opener::Outcome(const Profile&, const std::optional<QString>& url)>;
OpenOutcome openOutcome();
void setOpenOutcome(OpenOutcome hook);

}
