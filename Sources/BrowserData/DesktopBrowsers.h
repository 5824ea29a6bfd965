#pragma once

#include "BrowserData/Profile.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Well-known browsers installed the Linux way (packages, Flatpak, Snap): the desktop file id of
// each, mapped to the identity the rest of the system knows it by and to the folder where it
// keeps its data there. A Flatpak or Snap copy shares its browser's identity and profile arguments;
// it differs only in its data folder and in the launcher its entry runs.
struct WellKnownDesktopBrowser {
    QString bundleID;   // as on macOS: google-chrome.desktop is com.google.Chrome
    Family family;
    // ~/.config/<folder> for the Chromium family; for Firefox ~/.mozilla/firefox where it exists,
    // else ~/.config/mozilla/firefox
    QString data;
};

// The well-known browser with this desktop file id ("chromium.desktop"), or nothing.
std::optional<WellKnownDesktopBrowser> wellKnownDesktopBrowser(QStringView desktopID);

// Every data folder the well-known browsers keep, in every layout (native, Flatpak, Snap): no
// other desktop entry is ever given one of them, whatever name it shows.
QStringList wellKnownDataFolders();

// The bundle identifier a desktop entry stands for: the well-known browser's, else its desktop
// file id without ".desktop" (the Linux name of an application, reverse-DNS where it is one).
QString desktopBundleIdentifier(QStringView desktopID);

// The bundle identifiers of the running applications: programs in bundles, and programs installed
// the Linux way by their desktop entries' identifiers (desktopBundleIdentifier).
QSet<QString> runningBundleIdentifiers();

// The same answer, kept between calls process by process: a process that started since the last
// call is read, one that ended is left out, and what a process was found to run is read again
// once it is a second old (a process that became another program, an entry installed meanwhile).
// For the opener's check before every opening, which must not read every process each time; an
// answer a second old does no harm there, since a browser taken for stopped is launched (and its
// new copy hands the link on) and one taken for running is handed the link (and launched when it
// does not answer). Any thread.
QSet<QString> recentRunningBundleIdentifiers();
