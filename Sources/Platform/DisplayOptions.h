#pragma once

#include <QObject>
#include <QString>

#include <optional>

// The desktop's settings that change how the application draws: its light or dark style, telling
// things apart without colour, more contrast, no transparency, less motion. They come from the
// XDG desktop portal's Settings (org.freedesktop.appearance: "color-scheme", "contrast") and its
// change signal; what the portal does not give, from GNOME's interface settings through GIO
// ("color-scheme", "high-contrast", "enable-animations"). Nothing found reads as no preference and
// all off. Until the application follows the desktop nothing is read (command-line modes, tests);
// tests put settings of their own in place and announce the change.
namespace DisplayOptions {

struct Settings {
    bool differentiateWithoutColour = false;
    bool increaseContrast = false;
    bool reduceTransparency = false;
    bool reduceMotion = false;
    // The desktop's preferred style: dark or light; nothing when it states none.
    std::optional<bool> dark;
    bool operator==(const Settings&) const = default;
};

Settings current();

// Announces every change of the settings, on the thread that made the change.
class Notifier : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void changed();
};

// The process's one notifier.
Notifier& notifier();

// Reads the desktop's settings now and follows their changes for the life of the process; a
// second call does nothing. Changes arrive through GLib's main context, which Qt's event loop
// runs here. Main thread.
void followDesktop();

// Replaces the settings (nothing: the desktop's again) and announces the change.
void setForTesting(std::optional<Settings> settings = std::nullopt);

// Follows a desktop of the test's own instead, from scratch: the portal on the bus at busAddress
// (empty: none) and GNOME's settings with the schemas compiled in schemaFolder over the values of
// keyfile (an empty folder: none). Announces the change.
void followDesktopForTesting(const QString& busAddress, const QString& schemaFolder, const QString& keyfile);
// Stops following any desktop: the settings read as none again.
void stopFollowingForTesting();

}
