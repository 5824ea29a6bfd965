#pragma once

#include <QHash>
#include <QString>

#include <memory>

class QProcess;

// A session bus of the test's own: a dbus-daemon started in a folder of the test, with no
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
    std::unique_ptr<QProcess> daemon_;
    QString address_;
};

// A desktop portal on a bus, in a thread of its own: it owns org.freedesktop.portal.Desktop and
// answers the Settings interface's ReadAll, Read and ReadOne with the org.freedesktop.appearance
// values the test gives; `set` changes one and sends SettingChanged.
class FakePortal {
public:
    FakePortal(const QString& busAddress, const QHash<QString, quint32>& appearance);
    ~FakePortal();
    FakePortal(const FakePortal&) = delete;
    FakePortal& operator=(const FakePortal&) = delete;

    // Whether it owns the portal's name and serves.
    bool serving() const;
    void set(const QString& key, quint32 value);

    struct State;

private:
    std::unique_ptr<State> state_;
};
