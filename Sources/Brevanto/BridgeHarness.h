#pragma once

#include <QString>

#include <functional>
#include <memory>

class ExtensionBridge;
class Prefs;
class Store;

// The socket server on its own, for trying the browser extensions against the simulated world:
// a store of its own serves the application socket, reports what happens as lines on standard
// output and takes commands from standard input, one a line:
//   "open"         moves the link of the last kept-link notice to the profile it offered
//   failOpens      makes every simulated opening fail from now on
//   "opens work"   lets simulated openings succeed again
// Each command is answered "did: " and the command; other lines are ignored. Reported lines:
// "hello from <profile>", "notice: kept <site> in <profile>: <reason>; offers <profile>",
// "offer: <site> opened <app>", "opened <link> in <profile>" for every simulated opening that
// worked (the record of links handed to another profile), and "bridge ready on <path>" once the
// socket is served.
namespace BridgeHarness {

inline constexpr const char* failOpens = "opens fail";

using Print = std::function<void(const QString& line)>;

// The harness's store and socket server, reporting through print; it starts serving once the
// store has an index. Replaces the desktop apps' owner hook and the simulated opening's hook for
// the rest of the process. Only in the simulated world; main thread.
class Harness {
public:
    explicit Harness(Print print);
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // One line of standard input, without its line end.
    void command(const QString& line);

    struct State;

private:
    std::shared_ptr<State> state_;
};

// Runs the harness on standard input and output until the process is ended from outside; the end
// of standard input only ends the commands. executable is the program's path (args[0]).
int run(const QString& executable);

}
