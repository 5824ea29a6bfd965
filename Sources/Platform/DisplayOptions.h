#pragma once

#include <QObject>

#include <optional>

// The system's accessibility display settings that change how the application draws: telling
// things apart without colour, more contrast, no transparency, less motion. Nothing here reports
// them, so all four read as off; tests put settings of their own in place and announce the change.
namespace DisplayOptions {

struct Settings {
    bool differentiateWithoutColor = false;
    bool increaseContrast = false;
    bool reduceTransparency = false;
    bool reduceMotion = false;
    bool operator==(const Settings&) const = default;
};

Settings current();

// Announces every change of the settings, on the thread that made the change.
class Notifier : public QObject {
    Q_OBJECT
signals:
    void changed();
};

// The process's one notifier.
Notifier& notifier();

// Replaces the settings (nothing: the system's again) and announces the change.
void setForTesting(std::optional<Settings> settings = std::nullopt);

}
