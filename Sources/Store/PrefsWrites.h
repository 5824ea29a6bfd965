#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class UserDefaults;

// Changes of the preferences gathered on the main thread and written together on a worker, at
// most once per `gap` seconds, so that no change waits for the disk where a user waits for an
// answer. Nothing is lost: `flush` writes what waits and returns once it is on disk, and the
// application runs it when it quits (SIGTERM included) and when this goes.
class PrefsWrites {
public:
    static constexpr double gap = 0.25;   // seconds

    explicit PrefsWrites(std::shared_ptr<UserDefaults> defaults);
    ~PrefsWrites();
    PrefsWrites(const PrefsWrites&) = delete;
    PrefsWrites& operator=(const PrefsWrites&) = delete;

    // The key's new value, or its removal (nothing), to be written with the next batch; a later
    // change of the same key replaces it. Main thread.
    void change(const QString& key, const std::optional<QVariant>& value);
    // The same with a value that is made where it is written, off the main thread (a long list
    // encoded); make must hold copies of what it reads.
    using Make = std::function<std::optional<QVariant>()>;
    void change(const QString& key, Make make);

    // Writes whatever waits, on this thread, after any batch already under way; from any thread.
    void flush();

    // Whether changes wait to be written (a batch being written counts until it is done).
    bool waiting() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};
