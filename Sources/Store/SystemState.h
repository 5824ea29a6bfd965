#pragma once

#include <QString>

#include <memory>
#include <mutex>
#include <optional>

// The questions about the computer that the settings and setup windows ask again and again, and
// the two changes they offer: becoming the default web browser and launching at login. On this
// platform both are the desktop's own files (Platform/XdgApps). The only thing kept is the
// browser that was the default before, under "previousBrowser" in the standard user defaults.
// Main thread.
namespace SystemState {

// Whether the browsers' data can be read: every place browsers keep their folders that exists can
// be listed. Nothing here withholds it the way a protected folder would elsewhere, but a folder
// the user locked still answers false.
bool hasFullDiskAccess();

// Whether the application that opens https links is this one.
bool isDefaultBrowser();

// Remembers the current default browser (unless it is this application or unknown) and makes this
// application the default for http and https links and web pages.
void makeDefaultBrowser();

// Turns launching at login on or off: nothing when done, else the message for the user.
std::optional<QString> setLaunchAtLogin(bool on);
// Whether the application is registered to launch at login (not when it waits for approval).
bool launchesAtLogin();
// A launch-at-login switch moved to on: a change the system does not show yet is asked for, and
// problem becomes its message (empty on success; left as it was when nothing was asked). Whether
// it launches at login now, which a switch shows again after a refusal or a pending approval.
bool switchLaunchAtLogin(bool on, QString& problem);

// An application that opens links, as the system names it.
struct App {
    QString entry;        // its desktop file id
    QString identifier;   // the bundle identifier it stands for
};

// What the members above ask of the system.
class System {
public:
    virtual ~System() = default;
    virtual bool canReadBrowserData() = 0;
    virtual std::optional<App> defaultBrowser() = 0;   // the application for https links
    virtual std::optional<QString> ownIdentifier() = 0;
    // Asks to become the default browser; whether it worked is not reported.
    virtual void becomeDefaultBrowser() = 0;
    // Nothing when done, else the system's description of the failure.
    virtual std::optional<QString> registerAtLogin() = 0;
    virtual std::optional<QString> unregisterAtLogin() = 0;
    // Whether a registration waits for the user's approval in the system's settings.
    virtual bool loginAwaitsApproval() = 0;
    virtual void openLoginSettings() = 0;
    // Whether the application is registered at login; a system that cannot tell says not.
    virtual bool launchesAtLogin() { return false; }
};

// The desktop's way: the application's entry in the user's applications folder named
// "<identifier>.desktop", the user's mimeapps.list, and an autostart entry of the same name.
class Desktop : public System {
public:
    // The application's identifier and the program its entries run (empty: none known, and then
    // nothing can be registered).
    Desktop(QString identifier, QString program);

    static const QStringList& webTypes();   // x-scheme-handler/http, x-scheme-handler/https, text/html
    QString entryName() const;              // "<identifier>.desktop"

    bool canReadBrowserData() override;
    std::optional<App> defaultBrowser() override;
    std::optional<QString> ownIdentifier() override;
    void becomeDefaultBrowser() override;
    std::optional<QString> registerAtLogin() override;
    std::optional<QString> unregisterAtLogin() override;
    bool loginAwaitsApproval() override;   // never: an autostart entry needs no approval
    void openLoginSettings() override;     // no such page here
    bool launchesAtLogin() override;       // the autostart entry is there

private:
    QString identifier_;
    QString program_;
};

// The simulated world's: the default is read as on the desktop, but every change is only
// recorded, so that the self-test can check it and no file of the user's is touched.
class Recorded : public System {
public:
    struct Changes {
        int becameDefault = 0;
        std::optional<bool> launchAtLogin;   // the last setting asked for
    };
    explicit Recorded(std::shared_ptr<System> reader);

    Changes changes() const;

    bool canReadBrowserData() override;   // whether the simulated world's folder can be listed
    std::optional<App> defaultBrowser() override;
    std::optional<QString> ownIdentifier() override;
    void becomeDefaultBrowser() override;
    std::optional<QString> registerAtLogin() override;
    std::optional<QString> unregisterAtLogin() override;
    bool loginAwaitsApproval() override;
    void openLoginSettings() override;
    bool launchesAtLogin() override;   // the last setting asked for, else as the reader reads it

private:
    std::shared_ptr<System> reader_;
    mutable std::mutex lock_;
    Changes changes_;
};

// The system in use: a test's, else the recording one while the simulated world is active, else
// the desktop for this program's bundle.
std::shared_ptr<System> current();
// The recording system of the simulated world.
std::shared_ptr<Recorded> recorded();
// Replaces the system; an empty pointer restores the choice above.
void setForTesting(std::shared_ptr<System> system = {});

}
