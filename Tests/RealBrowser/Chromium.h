#pragma once

#include "RealBrowser/BrowserProcess.h"

#include <QByteArray>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

// A headless Chromium in a process group of its own (BrowserProcess), driven through DevTools
// over the pipe it reads on descriptor 3 and writes on descriptor 4: JSON messages, each ended by
// a zero byte. Every wait has a deadline; the destructor ends the whole group and waits for it.
class Chromium {
public:
    static constexpr const char* program = "/usr/bin/chromium";

    // Starts the browser with arguments after its fixed ones, its output going to logFile.
    Chromium(const QStringList& arguments, const QProcessEnvironment& environment, const QString& logFile);
    ~Chromium();
    Chromium(const Chromium&) = delete;
    Chromium& operator=(const Chromium&) = delete;

    bool started() const { return process_ && process_->started(); }

    // Sends a command (to a target's session when one is given) and gives its "result", or
    // nothing when it failed or no answer came in time. Events that arrive meanwhile are kept.
    std::optional<QJsonObject> call(const QString& method, const QJsonObject& params = {}, const QString& session = {});
    // The first event (kept or still to come) that wanted accepts, taken out of the kept ones.
    std::optional<QJsonObject> event(const std::function<bool(const QJsonObject&)>& wanted,
                                     std::chrono::milliseconds within);

    // A page's expression, evaluated (awaited when it is a promise) and given back by value.
    std::optional<QJsonValue> evaluate(const QString& session, const QString& expression);
    // A left click at the point as a user makes it: moved, pressed, released.
    bool click(const QString& session, double x, double y);

private:
    std::optional<QJsonObject> read(std::chrono::steady_clock::time_point deadline);

    std::optional<BrowserProcess> process_;
    int toBrowser_ = -1;
    int fromBrowser_ = -1;
    int nextId_ = 1;
    QByteArray pending_;
    std::deque<QJsonObject> events_;
};
