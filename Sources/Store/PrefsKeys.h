#pragma once

#include <QString>

// The user-defaults keys of the whole application, and the defaults of the preferences.
namespace PrefsKeys {

inline const QString rules = QStringLiteral("rules");
inline const QString ruleDates = QStringLiteral("ruleDates");
inline const QString appRules = QStringLiteral("appRules");
inline const QString hideFromSharing = QStringLiteral("hideFromSharing");
inline const QString routingOff = QStringLiteral("routingOff");
inline const QString holdToAsk = QStringLiteral("holdToAsk");
inline const QString hiddenProfiles = QStringLiteral("hiddenProfiles");
inline const QString desktopApps = QStringLiteral("desktopAppIDs");
inline const QString desktopAppsOff = QStringLiteral("desktopAppsOff");
inline const QString desktopAppsTold = QStringLiteral("desktopAppsTold");
inline const QString appLookups = QStringLiteral("appLookups");
inline const QString appLinks = QStringLiteral("appLinks");
inline const QString appPageRead = QStringLiteral("appPageRead.");   // followed by a host
inline const QString siteApps = QStringLiteral("siteApps.");         // followed by a site
inline const QString firstRunDone = QStringLiteral("firstRunDone");
inline const QString setupPage = QStringLiteral("setupPage");
inline const QString hotKeyCode = QStringLiteral("hotKeyCode");
inline const QString hotKeyMods = QStringLiteral("hotKeyMods");
inline const QString hotKeyLabel = QStringLiteral("hotKeyLabel");
inline const QString undoKeyCode = QStringLiteral("undoKeyCode");
inline const QString undoKeyMods = QStringLiteral("undoKeyMods");
inline const QString undoKeyLabel = QStringLiteral("undoKeyLabel");
inline const QString clipKeyCode = QStringLiteral("clipKeyCode");
inline const QString clipKeyMods = QStringLiteral("clipKeyMods");
inline const QString clipKeyLabel = QStringLiteral("clipKeyLabel");
inline const QString profileOrder = QStringLiteral("profileOrder");
inline const QString colorMode = QStringLiteral("colorMode");
inline const QString reuseTabs = QStringLiteral("reuseTabs");
inline const QString cleanLinks = QStringLiteral("cleanLinks");
inline const QString expandShortLinks = QStringLiteral("expandShortLinks");
inline const QString browserLinks = QStringLiteral("browserLinks");
inline const QString showToast = QStringLiteral("showToast");
inline const QString browserLinkNotices = QStringLiteral("browserLinkNotices");
inline const QString browserLinksFollowPath = QStringLiteral("browserLinksFollowPath");
inline const QString pageSearch = QStringLiteral("pageSearch");
inline const QString spotlight = QStringLiteral("spotlight");
inline const QString learned = QStringLiteral("learned");
inline const QString takenBack = QStringLiteral("takenBack");
inline const QString browserVersions = QStringLiteral("browserVersions");
// Read only, and only from what an administrator forces: site to a profile description.
inline const QString managedRules = QStringLiteral("managedRules");
// Kept in the standard suite (UserDefaults::standardSuite()) whatever suite the preferences use.
inline const QString previousBrowser = QStringLiteral("previousBrowser");
// In the preferences' own suite, written by the store.
inline const QString blockedDismissed = QStringLiteral("blockedDismissed");
// In the suite given to the crash handler.
inline const QString lastStart = QStringLiteral("lastStart");

}

namespace PrefsDefaults {

inline constexpr bool hideFromSharing = true;
inline constexpr bool routingOff = false;
inline constexpr bool holdToAsk = true;
inline constexpr bool appLookups = true;
inline constexpr bool firstRunDone = false;
inline constexpr quint32 hotKeyCode = 49;     // Space
inline constexpr quint32 hotKeyMods = 6144;   // Control and Option
inline const QString hotKeyLabel = QStringLiteral("⌃⌥Space");
inline constexpr quint32 undoKeyCode = 6;   // Z
inline constexpr quint32 undoKeyMods = 6144;
inline const QString undoKeyLabel = QStringLiteral("⌃⌥Z");
inline constexpr quint32 clipKeyCode = 9;   // V
inline constexpr quint32 clipKeyMods = 6144;
inline const QString clipKeyLabel = QStringLiteral("⌃⌥V");
inline constexpr bool reuseTabs = false;
inline constexpr bool cleanLinks = true;
inline constexpr bool expandShortLinks = false;
inline constexpr bool browserLinks = true;
inline constexpr bool showToast = true;
inline constexpr bool browserLinkNotices = true;
inline constexpr bool browserLinksFollowPath = true;
inline constexpr bool pageSearch = false;
inline constexpr bool spotlight = true;

// Site-association entries and the pages read for app links are read again after this long.
inline constexpr double refetchAfter = 604800;   // 7 days

}
