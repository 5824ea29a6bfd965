#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class QProcess;
class QTemporaryDir;

// A session bus of the test's own: a dbus-daemon configured in a folder of the test, listening in a
// short folder of /tmp (so its socket's path fits whatever the temporary folder's length), with no
// services it could start by itself, ended when this goes.
class PrivateBus {
public:
    explicit PrivateBus(const QString& folder);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the daemon did not start.
    QString address() const { return address_; }

private:
    std::unique_ptr<QTemporaryDir> socketFolder_;
    std::unique_ptr<QProcess> daemon_;
    QString address_;
};

typedef struct _GVariant GVariant;

// A service on a bus, in a thread of its own: it owns a name and serves one interface (the first
// of the introspection given) at a path, answering each call with what `answer` returns for the
// method and its parameters (nullptr: an error reply). Properties read as `property` returns.
class FakeService {
public:
    using Answer = std::function<GVariant*(const char* method, GVariant* parameters)>;
    using Property = std::function<GVariant*(const char* name)>;
    FakeService(const QString& busAddress, const char* name, const char* path, const char* introspection, Answer answer,
                Property property = {});
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    // Whether it owns the name and serves.
    bool serving() const;
    // Sends a signal of the interface from the path (takes the parameters' floating reference).
    void emitSignal(const char* interface, const char* signal, GVariant* parameters);

    struct State;

private:
    std::unique_ptr<State> state_;
};

// A desktop portal on a bus, in a thread of its own: it owns org.freedesktop.portal.Desktop and
// answers the Settings interface's ReadAll, Read and ReadOne with the org.freedesktop.appearance
// values the test gives; `set` changes one and sends SettingChanged.
class FakePortal {
public:
    FakePortal(const QString& busAddress, const QHash<QString, quint32>& appearance);

    // Whether it owns the portal's name and serves.
    bool serving() const { return service_.serving(); }
    void set(const QString& key, quint32 value);

private:
    GVariant* answer(const char* method, GVariant* parameters);
    GVariant* value(const char* space, const char* key);

    std::mutex lock_;
    QHash<QString, quint32> values_;
    FakeService service_;
};

// A screen saver on a bus: owns the name given (org.freedesktop.ScreenSaver or GNOME's) at its
// usual path and answers GetActive with `active`.
class FakeScreenSaver {
public:
    FakeScreenSaver(const QString& busAddress, const QString& name, bool active);

    bool serving() const { return service_.serving(); }

private:
    QByteArray name_;
    QByteArray path_;
    QByteArray introspection_;
    FakeService service_;
};
