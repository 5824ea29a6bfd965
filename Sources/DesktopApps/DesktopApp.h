#pragma once

#include <QString>

// One installed app that can take links away from the browsers.
struct DesktopApp {
    QString bundleID;   // as the app states it (a desktop entry's: its id without ".desktop")
    QString name;       // display name, every ".app" removed
    QString url;        // where the app lies as found: its "X.app" folder or its desktop entry file

    bool operator==(const DesktopApp&) const = default;
};
