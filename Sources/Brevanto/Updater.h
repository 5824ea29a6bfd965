#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// Software updates: starts the update framework once at launch, and only when the bundle names
// both where to look for updates and the key updates must be signed with; gives the settings
// the version text and the few controls of their update row. No update framework exists on this
// platform, so even a bundle with both entries stays not running, and the settings disable the
// controls, as they do for a bundle without them. Main thread only.
class Updater : public QObject {
    Q_OBJECT
public:
    // The bundle's entries for the update feed's address and the public key.
    static inline const QString feedKey = QStringLiteral("BrevantoUpdateFeed");
    static inline const QString publicKeyKey = QStringLiteral("BrevantoUpdateKey");

    // What an update framework offers once started.
    class Controller {
    public:
        virtual ~Controller() = default;
        virtual bool checksAutomatically() const = 0;
        virtual void setChecksAutomatically(bool on) = 0;
        // A check now, with the framework's own progress and result windows.
        virtual void checkNow() = 0;
    };
    // Starts the framework for a feed and a key; nothing when there is no framework.
    using Framework = std::function<std::unique_ptr<Controller>(const QString& feed, const QString& publicKey)>;

    static Updater& shared();

    // The main bundle's CFBundleShortVersionString, "dev" when it has none.
    static QString version();

    // info gives the bundle's information dictionary (the main bundle's for the shared one).
    Updater(std::function<std::optional<QVariantMap>()> info, Framework framework);

    void start();
    bool running() const;
    // False when not running; writing passes the value on when running and always announces it.
    bool checksAutomatically() const;
    void setChecksAutomatically(bool on);
    void checkNow();

signals:
    // Announced before each change of what the settings show.
    void aboutToChange();

private:
    std::function<std::optional<QVariantMap>()> info_;
    Framework framework_;
    std::unique_ptr<Controller> controller_;
};
