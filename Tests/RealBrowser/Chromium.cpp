/*
 * Starts the browser with a pipe in each direction and exchanges JSON messages with it. call()
 * writes a command and reads until the answer with its id arrives, putting events aside in
 * events_; event() searches those before it reads further. Both take messages through read(),
 * which cuts them out of the bytes gathered in pending_, and evaluate() and click() are built on
 * call(). One caller at a time is assumed, as nothing guards this shared state.
 */
#include "RealBrowser/Chromium.h"

#include <QJsonDocument>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A command's answer comes well within this, even on a loaded machine.
constexpr std::chrono::seconds commandGrace{30};

}

Chromium::Chromium(const QStringList& arguments, const QProcessEnvironment& environment, const QString& logFile) {
    const QStringList fixed{QString::fromLatin1(program),
                            "--headless=new",
                            "--no-sandbox",
                            "--no-first-run",
                            "--no-default-browser-check",
                            "--password-store=basic",
                            "--disable-background-networking",
                            "--disable-component-update",
                            "--disable-sync",
                            "--enable-logging=stderr",
                            "--v=0",
                            "--remote-debugging-pipe"};
    int in[2];    // the browser reads commands
    int out[2];   // the browser writes answers and events
    // Close-on-exec keeps the test's own ends out of the browser; BrowserProcess hands on just the
    // two it is given.
    if (::pipe2(in, O_CLOEXEC) != 0)
        return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return;
    }
    // The order matters: in[0] becomes descriptor 3 and out[1] descriptor 4. The test then closes
    // its copies of both, or reading would not see the end of the pipe when the browser is gone.
    process_.emplace(fixed + arguments, environment, logFile, std::vector<int>{in[0], out[1]});
    ::close(in[0]);
    ::close(out[1]);
    if (!process_->started()) {
        ::close(in[1]);
        ::close(out[0]);
        return;
    }
    // Set only once the browser has started; until then they stay -1 and call() gives up at once.
    toBrowser_ = in[1];
    fromBrowser_ = out[0];
}

// The pipes close before process_ is destroyed, so the browser loses its command pipe before it
// gets SIGTERM.
Chromium::~Chromium() {
    if (toBrowser_ >= 0)
        ::close(toBrowser_);
    if (fromBrowser_ >= 0)
        ::close(fromBrowser_);
}

std::optional<QJsonObject> Chromium::read(Clock::time_point deadline) {
    while (true) {
        // One read may bring several messages or part of one; what follows the zero byte waits in
        // pending_ for the next call.
        if (const qsizetype end = pending_.indexOf('\0'); end >= 0) {
            const QByteArray message = pending_.left(end);
            pending_.remove(0, end + 1);
            // Text that is not JSON gives an empty object, with neither id nor method, which both
            // callers pass over.
            return QJsonDocument::fromJson(message).object();
        }
        if (!readMore(fromBrowser_, pending_, deadline))
            return std::nullopt;
    }
}

std::optional<QJsonObject> Chromium::call(const QString& method, const QJsonObject& params, const QString& session) {
    if (toBrowser_ < 0)
        return std::nullopt;
    // Ids start at 1, so a message without an id, which reads as 0 below, cannot pass for an
    // answer.
    const int id = nextId_++;
    QJsonObject command{{"id", id}, {"method", method}, {"params", params}};
    if (!session.isEmpty())
        command.insert("sessionId", session);
    // JSON writes a zero character in a string as an escape, so the zero byte occurs only at the
    // end.
    const QByteArray bytes = QJsonDocument(command).toJson(QJsonDocument::Compact) + '\0';
    if (::write(toBrowser_, bytes.constData(), size_t(bytes.size())) != bytes.size())
        return std::nullopt;
    // One deadline for the whole loop: a stream of events does not extend it.
    const auto deadline = Clock::now() + commandGrace;
    while (const auto message = read(deadline)) {
        if (message->value("id").toInt() == id) {
            if (message->contains("error"))
                return std::nullopt;
            return message->value("result").toObject();
        }
        // An answer to an earlier command that ran out of time has no method and is dropped here.
        if (message->contains("method"))
            events_.push_back(*message);
    }
    return std::nullopt;
}

std::optional<QJsonObject> Chromium::event(const std::function<bool(const QJsonObject&)>& wanted,
                                           std::chrono::milliseconds within) {
    for (auto it = events_.begin(); it != events_.end(); ++it) {
        if (wanted(*it)) {
            // Copied first, because erase destroys the kept one.
            const QJsonObject found = *it;
            events_.erase(it);
            return found;
        }
    }
    const auto deadline = Clock::now() + within;
    while (const auto message = read(deadline)) {
        if (!message->contains("method"))
            continue;
        if (wanted(*message))
            return message;
        // Kept in order of arrival for a later call that wants it.
        events_.push_back(*message);
    }
    return std::nullopt;
}

std::optional<QJsonValue> Chromium::evaluate(const QString& session, const QString& expression) {
    const auto result = call("Runtime.evaluate",
                             {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}}, session);
    // An exception thrown in the page comes inside a successful answer, not as an "error", so it
    // needs a check of its own.
    if (!result || result->contains("exceptionDetails"))
        return std::nullopt;
    // An expression without a value gives an undefined QJsonValue, which is not the same as the
    // empty optional of a failure.
    return result->value("result").toObject().value("value");
}

bool Chromium::click(const QString& session, double x, double y) {
    const auto mouse = [&](const char* type) {
        QJsonObject params{{"type", type}, {"x", x}, {"y", y}};
        if (QByteArray(type) != "mouseMoved") {
            params.insert("button", "left");
            params.insert("clickCount", 1);
        }
        return call("Input.dispatchMouseEvent", params, session).has_value();
    };
    // Stops at the first event that fails, so nothing is pressed when the move failed.
    return mouse("mouseMoved") && mouse("mousePressed") && mouse("mouseReleased");
}
