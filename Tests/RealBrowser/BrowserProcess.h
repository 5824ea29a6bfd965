#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <sys/types.h>
#include <vector>

// A browser the test starts in a process group of its own, so that everything it starts (its
// helpers, the native hosts) ends with it. The test stays its parent: the destructor sends the
// group SIGTERM, waits, and kills what is left; should the test itself be killed, the browser
// is sent SIGTERM too.
class BrowserProcess {
public:
    // Runs arguments (the program first) with its output going to logFile and nothing on its
    // input; descriptors[i], when given, becomes the browser's descriptor 3 + i.
    BrowserProcess(const QStringList& arguments, const QProcessEnvironment& environment, const QString& logFile,
                   const std::vector<int>& descriptors = {});
    ~BrowserProcess();
    BrowserProcess(const BrowserProcess&) = delete;
    BrowserProcess& operator=(const BrowserProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // The processes of the browser's group whose program is executable (a native host, say).
    std::vector<pid_t> members(const QString& executable) const;

private:
    pid_t pid_ = -1;
};

// Appends what descriptor has to pending, waiting for it until deadline; false when the deadline
// passes, the other end closed, or reading failed.
bool readMore(int descriptor, QByteArray& pending, std::chrono::steady_clock::time_point deadline);
