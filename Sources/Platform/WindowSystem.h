#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <vector>

// Other applications' windows: listing a process's windows, un-minimising, raising and making one
// main, and the on-screen window list. Nothing here may look at or move another application's
// windows, so the system's answer is that nothing is known and nothing was done; tests put a
// recording system in its place.
namespace WindowSystem {

inline const QString standardWindow = QStringLiteral("AXStandardWindow");

struct Window {
    qint64 id = 0;
    QString subrole;   // standardWindow for an ordinary document window
    QString title;     // empty when the window has none
    bool minimised = false;
    bool operator==(const Window&) const = default;
};

struct ScreenWindow {
    qint64 owner = 0;   // process identifier
    int layer = 0;      // 0 for ordinary windows
    bool operator==(const ScreenWindow&) const = default;
};

class System {
public:
    virtual ~System() = default;
    // Whether this application may drive other applications' windows.
    virtual bool trusted() { return false; }
    // A process's windows in the order given; nothing when they cannot be read.
    virtual std::optional<std::vector<Window>> windows(qint64 /*pid*/) { return std::nullopt; }
    virtual bool setMinimised(qint64 /*pid*/, qint64 /*window*/, bool /*minimised*/) { return false; }
    virtual bool raise(qint64 /*pid*/, qint64 /*window*/) { return false; }
    virtual bool makeMain(qint64 /*pid*/, qint64 /*window*/) { return false; }
    // The process of the first running, not terminated application with this bundle identifier.
    virtual std::optional<qint64> application(const QString& /*bundleID*/) { return std::nullopt; }
    // Whether process pid is a running application (one with windows of its own).
    virtual bool isApplication(qint64 /*pid*/) { return false; }
    // Brings the running application with this bundle identifier to the front.
    virtual bool activate(const QString& /*bundleID*/) { return false; }
    // The windows on screen, front to back, desktop elements left out.
    virtual std::vector<ScreenWindow> onScreen() { return {}; }
};

// The system in use: the stand-in above unless a test replaced it.
std::shared_ptr<System> current();

// Replaces the system for this process; an empty pointer restores the stand-in.
void setForTesting(std::shared_ptr<System> system = {});

}
