#pragma once

#include "Interface/Settings/SettingsModel.h"
#include "Platform/Activation.h"
#include "Shell/StatusMenu.h"
#include "Shell/Toast.h"
#include "Store/Store.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ExtensionBridge;
class HotKey;
class Panel;
class Prefs;
class QQmlEngine;
class QWindow;

// The running menu-bar application: it owns the preferences, the store, the toast, the tray
// icon, the panel, the settings and setup windows, the three global hot keys, the refresh timer,
// the subscriptions and the extension sockets, and wires them together when launching finishes.
// It answers the tray icon, the status menu, the hot keys and a second start of the program, and
// receives the links the system hands over. One lives as long as the application; main thread
// only.
class AppDelegate : public QObject, public StatusMenu::Target {
    Q_OBJECT
public:
    // The settings or the setup window, as the delegate opens and closes it.
    class Window {
    public:
        virtual ~Window() = default;
        virtual bool isVisible() const = 0;
        // Below the rectangle (the panel's frame), or without one near the top of the screen under
        // the pointer.
        virtual void place(std::optional<QRect> over) = 0;
        // Brings the application forward with this window in front, holding the keyboard.
        virtual void present() = 0;
        virtual void close() = 0;
        // The window on screen, which the window order reads and moves; none leaves it out.
        virtual QWindow* qWindow() const { return nullptr; }
        // Its number in the window system's list; none before it was first shown.
        virtual std::optional<qint64> number() const;
        // Hides it for a moment, and shows it again without taking the keyboard.
        virtual void orderOut();
        virtual void orderFront();
    };
    // How the windows are made; a maker that makes nothing leaves its window out. Without a
    // settings maker the delegate makes the settings window (SettingsHost), without a setup maker
    // the setup window (SetupHost).
    struct WindowMakers {
        // The settings window, at the tab named start; closed runs when it closes.
        using Settings =
            std::function<std::unique_ptr<Window>(Store& store, Prefs& prefs, std::function<void()> hotKeyChanged,
                                                  const QString& start, std::function<void(Window*)> closed)>;
        Settings settings;
        // The first-run setup window; ended runs when the user finishes it, true to open the
        // settings next.
        using Setup =
            std::function<std::unique_ptr<Window>(Store& store, Prefs& prefs, std::function<void()> hotKeyChanged,
                                                  std::function<void(bool settingsNext)> ended)>;
        Setup setup;
    };

    struct Options {
        bool crashedLastTime = false;   // the previous run ended in a crash
        bool updateTest = false;        // the update-test bundle: updates start although simulated
        // The browsers are the simulated world's: its own preferences, and nothing that reaches
        // the user's system (hot keys, the Safari socket, the system's search, updates, the crash
        // notice, links the previous run left).
        bool simulated = false;
        std::shared_ptr<Store::World> world;   // the store's world; the real one when none
        std::function<void()> startUpdates;    // starts the software-update framework
        SettingsModel::Updates updates;        // the update controls the settings window shows
        WindowMakers windows;
        // Whether the application is active, and whether a mouse button is down; Qt's own answers
        // when not given.
        std::function<bool()> active;
        std::function<bool()> buttonPressed;
    };

    // Seconds between two checks whether the browsers' data changed.
    static constexpr double refreshEvery = 60;
    // How long after launch the links the previous run never handled are routed again.
    static constexpr double leftoversAfter = 1;
    // The activity type of a picked item of the system's search.
    static inline const QString spotlightActivity = QStringLiteral("com.apple.corespotlightitem");

    // Makes the preferences (the simulated world's suite while it is active) and the toast.
    explicit AppDelegate(Options options);
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Builds and wires everything, in order: the edit menu, the tray icon, the observers, the
    // panel and the store's requests, the hot keys, the first refresh, the extension sockets, the
    // extension and search switches, the refresh timer, the update framework, the setup window,
    // the crash notice and the links the previous run never handled. Once, with the application
    // object made.
    void applicationDidFinishLaunching();

    // The program was started again without links: the panel at home, unless it shows already.
    // Always false: nothing else is to be done.
    bool applicationShouldHandleReopen();

    // The tray icon was clicked: the status menu, made afresh, for a context click or a click
    // with Control held; the panel for any other.
    void toggleFromMenuBar(QSystemTrayIcon::ActivationReason reason, Qt::KeyboardModifiers modifiers);
    void menuToggleRouting() override;
    void menuOpenPanel() override;
    void menuOpenSettings() override;

    // Hides a visible panel; otherwise shows it at home, below the button when one is given.
    void toggle(std::optional<QRect> below);
    // The settings window, at the tab when one is named (a fresh window then).
    void showSettings(const std::optional<QString>& tab);
    // The first-run setup window.
    void showSetup();
    // Registers the three hot keys from the preferences again; nothing in the simulated world.
    void registerHotKey();

    // Links the system hands over, in order, all from the sender (a process, when known): the
    // program's own links go to the store's handling, every other to routing, noted in the
    // journal of links in flight until the store has taken it with an index.
    void open(const QStringList& links, std::optional<qint32> sender);
    // A picked item of the system's search: true when it was one of ours and was opened.
    bool continueActivity(const QString& type, const std::optional<QString>& identifier);

    // When the application last brought a window of its own forward, in seconds since 1970.
    static double ownActivationAt();

    // Keeping our windows where the user left them when the system brings the application
    // forward for a link (seconds since 1970 throughout).
    // Another application became active: it is the previous one, and the order is noted.
    void otherBecameActive(const Activation::App& app);
    void applicationDidResignActive();
    // Half a second later, while still in the background: which window covers each of ours.
    void noteOrder();
    // Runs first in the became-active handler: Qt tells no earlier moment.
    void applicationWillBecomeActive();
    void applicationDidBecomeActive();
    // First thing when links from the system arrive.
    void linkArrived();
    // Each window of ours goes back below the window noted over it, else below the previous
    // application's front window; one hidden a moment ago is shown again when neither is there.
    void putWindowsBack();
    // Our visible ordinary windows with a number: the settings and the setup window.
    std::vector<Window*> ourWindows() const;
    struct Behind {
        Window* window;
        qint64 under;
    };
    const std::vector<Behind>& behind() const { return behind_; }
    const std::vector<Window*>& tucked() const { return tucked_; }
    double startedAt() const { return startedAt_; }
    // The first day of year 1: the time of a link or an activation that has not happened yet.
    static constexpr double distantPast = -62135596800;
    double linkAt() const { return linkAt_; }
    double activeAt() const { return activeAt_; }

    Prefs& prefs() const { return *prefs_; }
    // Made on first use, then kept.
    Store& store();
    Toast& toast() { return toast_; }
    Panel* panel() const { return panel_.get(); }
    QSystemTrayIcon* statusItem() const { return statusItem_.get(); }
    // Whether the tray icon is drawn as disabled (while routing is off).
    bool statusItemDisabled() const { return statusItemDisabled_; }
    // The status menu while it is open.
    QMenu* statusMenu() const { return statusMenu_; }
    Window* settingsWindow() const { return settingsWindow_.get(); }
    Window* setupWindow() const { return setupWindow_.get(); }
    const QSet<QString>& arrived() const { return arrived_; }
    std::optional<qint64> previousApp() const { return previousApp_; }
    const std::shared_ptr<ExtensionBridge>& bridge() const { return bridge_; }

private:
    void makePanel();
    void connectStore();
    // What each settings window is handed: the updates, Qt's file dialogs, the world.
    SettingsModel::Facilities settingsFacilities() const;
    void subscribe();
    void serveExtensions();
    void scheduleRefresh();
    void tellCrash();
    void routeLeftovers();
    // Hides the toast and shows the panel, after a refresh of an index older than 30 seconds.
    void presentPanel(std::optional<QRect> below);
    // The same at home, as a reopen and the tray icon do.
    void presentHome(std::optional<QRect> below);
    void setupEnded(bool settingsNext);
    std::optional<QRect> statusItemRect() const;
    bool isActive() const;
    // Whether the window is still one of ours (not closed and let go since it was noted).
    bool ours(const Window* window) const;

    Options options_;
    std::shared_ptr<Prefs> prefs_;
    std::shared_ptr<Store> store_;
    Toast toast_;
    std::unique_ptr<QSystemTrayIcon> statusItem_;
    bool statusItemDisabled_ = false;
    QPointer<QMenu> statusMenu_;
    std::unique_ptr<QQmlEngine> engine_;   // before the panel, which its items belong to
    std::unique_ptr<Panel> panel_;
    std::unique_ptr<Window> settingsWindow_;
    std::unique_ptr<Window> setupWindow_;
    std::unique_ptr<HotKey> hotKey_;
    std::unique_ptr<HotKey> undoHotKey_;
    std::unique_ptr<HotKey> clipHotKey_;
    std::shared_ptr<ExtensionBridge> bridge_;
    QSet<QString> arrived_;
    double startedAt_;
    double linkAt_;
    double activeAt_;
    std::vector<Behind> behind_;
    std::vector<Window*> tucked_;
    bool wasActive_ = false;
    std::optional<qint64> previousApp_;
    bool launched_ = false;
    bool servingSafari_ = false;   // the Safari extension's socket is served
};
