#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <variant>

// Starting applications: an application bundle ("X.app") runs its Contents/MacOS executable, an
// application installed the Linux way (a desktop entry file) runs its entry's command without
// field codes; either is followed by the given arguments. Programs are spawned directly from an
// argument vector, never through a shell, with standard input and output on /dev/null and none of
// this process's other descriptors. Tests put a recording workspace in its place.
namespace Workspace {

// A started program, as far as this process can tell.
class Child {
public:
    enum class State {
        running,
        succeeded,   // ended with exit status 0, as a launcher that hands its work to a running copy does
        failed,      // ended with another status, or by a signal
    };
    State state() const;
    // Set once, when the program has ended.
    void setState(State state);

private:
    mutable std::mutex lock_;
    State state_ = State::running;
};

struct Launched {
    std::shared_ptr<const Child> child;
};
struct Error {   // nothing was started
    QString description;
};
using Result = std::variant<Launched, Error>;

// The program and the arguments of its own that start application: the bundle's CFBundleExecutable
// inside Contents/MacOS, or the desktop entry's command. Nothing when neither can be read.
std::optional<QStringList> command(const QString& application);

class System {
public:
    virtual ~System() = default;
    // Starts application with these arguments after its command.
    virtual Result launch(const QString& application, const QStringList& arguments);
    // Hands the links to application, as the arguments after its command.
    virtual Result openUrls(const QStringList& urls, const QString& application);
};

// The workspace in use: the spawning one above unless a test replaced it.
std::shared_ptr<System> current();

// Replaces the workspace for this process; an empty pointer restores the spawning one.
void setForTesting(std::shared_ptr<System> system = {});

}
