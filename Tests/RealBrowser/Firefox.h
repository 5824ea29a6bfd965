#pragma once

#include "RealBrowser/BrowserProcess.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// A headless Firefox ESR on a profile folder, in a process group of its own (BrowserProcess),
// driven through Marionette: WebDriver commands over TCP on 127.0.0.1, each message its length
// in decimal, a colon and a JSON array ([0, id, command, parameters] out, [1, id, error, result]
// back). The profile's user.js sets marionette.port to 0, so that the browser takes a free port
// and writes it to the profile's MarionetteActivePort. Every wait has a deadline.
class Firefox {
public:
    static constexpr const char* program = "/usr/bin/firefox-esr";

    // Starts the browser on the profile with arguments after its fixed ones, its output going to
    // logFile. Marionette may run scripts in the browser's own windows too.
    Firefox(const QString& profile, const QStringList& arguments, const QProcessEnvironment& environment,
            const QString& logFile);
    ~Firefox();
    Firefox(const Firefox&) = delete;
    Firefox& operator=(const Firefox&) = delete;

    bool started() const { return process_.started(); }
    const BrowserProcess& process() const { return process_; }

    // Connects to Marionette and begins a session; false when that did not happen in time.
    bool connect(std::chrono::milliseconds within);

    // Sends a command and gives its result, or nothing when it failed or no answer came in time.
    std::optional<QJsonValue> call(const QString& command, const QJsonObject& params = {});
    // The "value" of a command's result.
    std::optional<QJsonValue> value(const QString& command, const QJsonObject& params = {});
    // The last command's error, for a failure's message.
    QString error() const { return error_; }

private:
    std::optional<QJsonValue> read(std::chrono::steady_clock::time_point deadline);

    QString profile_;
    BrowserProcess process_;
    int socket_ = -1;
    int nextId_ = 1;
    QByteArray pending_;
    QString error_;
};
