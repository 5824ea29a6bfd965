#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <variant>

// Runs a script the user saved, as a child process with a time limit, and collects what it printed.
namespace UserTask {

struct Finished {
    bool succeeded = false;   // exited normally with status 0
    QString description;      // how it ended, when it did not succeed
    QByteArray output;
    QByteArray errors;
};
struct NotStarted {
    QString description;
};
struct TimedOut {};   // the limit passed first; the task was ended
using Result = std::variant<Finished, NotStarted, TimedOut>;

// Starts the executable file at path with arguments and an empty standard input, on a thread of its
// own, and calls done exactly once from that thread: when the task ends, or as soon as limit
// seconds have passed, whichever comes first. A task still running at the limit gets SIGTERM, and
// SIGKILL a second later if it has not ended by then.
void run(const QString& path, const QStringList& arguments, double limit, std::function<void(Result)> done);

}
