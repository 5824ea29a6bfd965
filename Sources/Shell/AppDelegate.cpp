#include "Shell/AppDelegate.h"

#include "Base/Paths.h"
#include "Bridge/ExtensionSockets.h"
#include "Bridge/HostManifests.h"
#include "BridgeServer/ExtensionBridge.h"
#include "BrowserData/DesktopBrowsers.h"
#include "Diagnostics/Crash.h"
#include "Diagnostics/Timing.h"
#include "Interface/Controls/Theme.h"
#include "Interface/Panel/ContentView.h"
#include "Interface/Settings/HotKeyRecorder.h"
#include "Platform/Activation.h"
#include "Platform/AppNotices.h"
#include "Platform/AppRegistry.h"
#include "Platform/BuildInfo.h"
#include "Platform/Clock.h"
#include "Platform/DesktopEntries.h"
#include "Platform/MainQueue.h"
#include "Platform/SystemOffers.h"
#include "Platform/UserDefaults.h"
#include "Platform/WindowOrder.h"
#include "Shell/EditMenu.h"
#include "Shell/HelperSave.h"
#include "Shell/HotKey.h"
#include "Shell/MenuBarIcon.h"
#include "Shell/Panel.h"
#include "Shell/Spotlight.h"
#include "Store/RulesTransfer.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <algorithm>
#include <csignal>

namespace {

std::shared_ptr<Prefs> makePrefs(bool simulated) {
    // The made-up world has settings of its own, so trying it never changes the user's.
    const QString suite =
        simulated ? BuildInfo::bundleIdentifier + QStringLiteral(".simulate") : UserDefaults::standardSuite();
    return std::make_shared<Prefs>(std::make_shared<UserDefaults>(suite, Paths::preferences()));
}

// Qt's own file dialogs for saving and opening the rules file.
RulesTransfer::Dialogs fileDialogs() {
    const QString json = AppDelegate::tr("JSON files (*.json)");
    return {
        [json](const QString& proposedName) -> std::optional<QString> {
            const QString chosen = QFileDialog::getSaveFileName(nullptr, QString(), proposedName, json);
            return chosen.isEmpty() ? std::nullopt : std::optional(chosen);
        },
        [json]() -> std::optional<QString> {
            QFileDialog dialog;
            dialog.setFileMode(QFileDialog::ExistingFile);
            dialog.setNameFilter(json);
            dialog.setLabelText(QFileDialog::Accept, AppDelegate::tr("Import"));
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
                return std::nullopt;
            return dialog.selectedFiles().constFirst();
        },
    };
}

// Qt's file dialog for the app behind the Sites tab's "Other…": a desktop entry, or an "X.app"
// bundle, which a folder dialog cannot pick, so opening one chooses it.
std::optional<QString> chooseApp() {
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(AppDelegate::tr("Applications (*.desktop *.app)"));
    dialog.setLabelText(QFileDialog::Accept, AppDelegate::tr("Choose"));
    QList<QUrl> places;
    for (const QString& folder : AppRegistry::folders() + DesktopEntries::folders()) {
        if (QFileInfo(folder).isDir())
            places.append(QUrl::fromLocalFile(folder));
    }
    dialog.setSidebarUrls(places);
    if (!places.isEmpty())
        dialog.setDirectory(places.constFirst().toLocalFile());
    std::optional<QString> bundle;
    QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog, [&dialog, &bundle](const QString& folder) {
        if (folder.endsWith(QStringLiteral(".app"))
            && QFileInfo(folder + QStringLiteral("/Contents/Info.plist")).isFile()) {
            bundle = folder;
            static_cast<QDialog&>(dialog).done(QDialog::Accepted);
        }
    });
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    if (bundle)
        return bundle;
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? std::nullopt : std::optional(chosen.constFirst());
}

}

AppDelegate::AppDelegate(Options options)
    : options_(std::move(options)),
      prefs_(makePrefs(options_.simulated)),
      // The toast keeps clear of the icon it would otherwise cover at the top of the screen.
      toast_({.trayIcon = [this] { return statusItemRect(); }}),
      startedAt_(Clock::now()),
      linkAt_(distantPast),
      activeAt_(distantPast) {
}

AppDelegate::~AppDelegate() {
    delete statusMenu_.data();
    // The store may outlive the delegate in work still running: its requests stop reaching here
    // before the members below go, rather than when QObject's destructor ends the connections.
    if (store_)
        store_->disconnect(this);
}

Store& AppDelegate::store() {
    if (!store_)
        store_ = Store::make(prefs_, options_.world);
    return *store_;
}

void AppDelegate::applicationDidFinishLaunching() {
    if (launched_)
        return;
    launched_ = true;
    Timing::mark(QStringLiteral("launched"));
    EditMenu::install();

    statusItem_ = std::make_unique<QSystemTrayIcon>(MenuBarIcon::drawn(prefs_->routingOff(), Theme::appearance().dark));
    statusItem_->setToolTip(MenuBarIcon::description);
    connect(statusItem_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        toggleFromMenuBar(reason, QGuiApplication::queryKeyboardModifiers());
    });
    statusItem_->show();

    // A program installed the Linux way is known by its desktop entry's identity, whether it runs
    // or is in front.
    Activation::setDesktopIdentifier(desktopBundleIdentifier);
    // On X11 the window manager tells which window is active and how the windows are stacked.
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        Activation::watchX11();
        WindowOrder::setSystem(WindowOrder::x11());
    }
    if (const auto front = Activation::frontmost(); front && front->pid != QCoreApplication::applicationPid())
        previousApp_ = front->pid;
    subscribe();

    makePanel();
    connectStore();
    registerHotKey();
    const auto hideFromSharing = [this](bool hide) {
        const auto sharing = hide ? WindowTraits::SharingType::none : WindowTraits::SharingType::readOnly;
        panel_->setSharingType(sharing);
        toast_.setSharingType(sharing);
    };
    hideFromSharing(prefs_->hideFromSharing());
    connect(prefs_.get(), &Prefs::hideFromSharingChanged, this, hideFromSharing);
    Timing::mark(QStringLiteral("panel and menu bar icon made"));

    store().refresh(0, Store::Priority::userInitiated);
    if (Timing::on()) {
        const auto mark = [](const IndexPtr& index) {
            Timing::mark(QStringLiteral("index of %1 profiles built").arg(index->profiles().size()));
        };
        if (const IndexPtr index = store().index()) {
            mark(index);
        } else {
            store().waiting.push_back(mark);
            store().refresh(0, Store::Priority::userInitiated);
        }
    }

    serveExtensions();
    scheduleRefresh();
    if ((!options_.simulated || options_.updateTest) && options_.startUpdates)
        options_.startUpdates();
    if (!prefs_->firstRunDone())
        showSetup();
    Timing::mark(QStringLiteral("ready"));
    tellCrash();
    routeLeftovers();
}

void AppDelegate::subscribe() {
    connect(&Activation::notifier(), &Activation::Notifier::activated, this,
            [this](const std::optional<Activation::App>& app) {
                if (app && app->pid != QCoreApplication::applicationPid())
                    otherBecameActive(*app);
            });
    // Qt says only that the state changed: the will-become-active steps run first.
    wasActive_ = isActive();
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        const bool active = state == Qt::ApplicationActive;
        if (active == wasActive_)
            return;
        wasActive_ = active;
        if (active) {
            applicationWillBecomeActive();
            applicationDidBecomeActive();
        } else {
            applicationDidResignActive();
        }
    });
    connect(&AppNotices::center(), &AppNotices::Center::folderGranted, this,
            [this] { store().refresh(0, Store::Priority::userInitiated); });
    connect(&AppNotices::center(), &AppNotices::Center::helperSaved, this, [this] {
        if (store().problem() && store().problem()->helper)
            store().setProblem(std::nullopt);
    });
    const auto drawStatusItem = [this](bool routingOff) {
        statusItemDisabled_ = routingOff;
        statusItem_->setIcon(MenuBarIcon::drawn(routingOff, Theme::appearance().dark));
    };
    drawStatusItem(prefs_->routingOff());
    connect(prefs_.get(), &Prefs::routingOffChanged, this, drawStatusItem);
    // The icon follows the appearance the windows follow, as they change it.
    connect(new Theme(this), &Theme::changed, this, [this, drawStatusItem] { drawStatusItem(prefs_->routingOff()); });
}

void AppDelegate::makePanel() {
    engine_ = std::make_unique<QQmlEngine>();
    // The view observes the store from its first frame, so the store is made here. The view, its
    // engine and the panel are ours: their callbacks end with us.
    store();
    QQuickItem* content = ContentView::make(
        *engine_, store_, prefs_,
        [this] {
            if (panel_)
                panel_->orderOut();
        },
        [this] { showSettings(std::nullopt); },
        ContentView::Hooks{[] { HelperSave::ask(); }, [] { QCoreApplication::quit(); }});
    const std::weak_ptr<Store> weakStore = store_;
    Panel::Questions questions;
    questions.asking = [weakStore] {
        const auto alive = weakStore.lock();
        return alive && std::holds_alternative<Modes::Pick>(alive->mode());
    };
    questions.isHotKey = [this](const QKeyEvent& event) {
        // Only where the global key is registered (never in the simulated world).
        if (!hotKey_)
            return false;
        const auto press = HotKeyRecorder::keyEvent(event.key(), event.modifiers(), event.nativeVirtualKey());
        const auto shortcut = press ? HotKeys::parse(*press) : std::nullopt;
        return shortcut && shortcut->code == prefs_->hotKeyCode() && shortcut->mods == prefs_->hotKeyMods();
    };
    panel_ = std::make_unique<Panel>(*engine_, content, std::move(questions));
}

void AppDelegate::connectStore() {
    Store* routing = &store();
    const std::weak_ptr<Store> weakStore = store_;
    connect(routing, &Store::showPanel, this, [this] { presentPanel(std::nullopt); });
    routing->panelVisible = panel_->isVisible();
    connect(panel_.get(), &QWindow::visibleChanged, routing,
            [routing](bool visible) { routing->panelVisible = visible; });
    connect(panel_.get(), &Panel::closed, routing, &Store::panelClosed);
    connect(routing, &Store::hideToast, this, [this] { toast_.hide(); });
    connect(routing, &Store::openSetup, this, &AppDelegate::showSetup);
    connect(routing, &Store::showToast, this, [this, routing, weakStore](const Choice& choice) {
        std::optional<Toast::Source> from;
        if (routing->routeCopied)
            from = Toast::Source{Toast::Source::Kind::copied, {}, {}};
        else if (routing->routeSource)
            from = Toast::Source{Toast::Source::Kind::app, *routing->routeSource, routing->routeIcon};
        toast_.show(choice, routing->why(choice), from, [weakStore, choice] {
            if (const auto still = weakStore.lock())
                still->undo(choice);
        });
    });
    connect(routing, &Store::showKept, this, [this](const Store::KeptNotice& notice) {
        const std::weak_ptr<Prefs> prefs = prefs_;
        toast_.showKept(notice, [prefs] {
            if (const auto alive = prefs.lock())
                alive->setBrowserLinkNotices(false);
        });
    });
    connect(routing, &Store::showAppOffer, this, [this](const Store::AppOffer& offer) { toast_.showAppOffer(offer); });
    connect(routing, &Store::showOpenedPlainly, this, [this](const QString& browserName, const QString& application) {
        toast_.showOpenedPlainly(browserName, application);
    });
    connect(routing, &Store::beep, this, [] { QApplication::beep(); });

    // Reading the clipboard may wait for its owner, so the text is kept as it changes rather
    // than asked for when a hot key wants it.
    QClipboard* clipboard = QGuiApplication::clipboard();
    const auto keep = [routing, clipboard] {
        const QString text = clipboard->text();
        routing->pasteboardText = text.isEmpty() ? std::nullopt : std::optional(text);
    };
    keep();
    connect(clipboard, &QClipboard::dataChanged, this, keep);
}

SettingsModel::Facilities AppDelegate::settingsFacilities() const {
    return {options_.updates, chooseApp, fileDialogs(), options_.simulated};
}

void AppDelegate::registerHotKey() {
    if (options_.simulated)
        return;
    // The keys are ours: a press never reaches an action whose key has gone.
    hotKey_.reset();
    hotKey_ = std::make_unique<HotKey>(prefs_->hotKeyCode(), prefs_->hotKeyMods(), [this] {
        const std::optional<double> start = Timing::on() ? std::optional(Clock::now()) : std::nullopt;
        toggle(std::nullopt);
        MainQueue::post([start] { Timing::end(start, QStringLiteral("shortcut to panel on screen")); });
    });
    undoHotKey_.reset();
    // Moving the front tab reads it by scripting: where nothing offers that, its key stays free
    // for other applications.
    if (SystemOffers::scripting)
        undoHotKey_ =
            std::make_unique<HotKey>(prefs_->undoKeyCode(), prefs_->undoKeyMods(), [this] { store().undoFrontTab(); });
    clipHotKey_.reset();
    clipHotKey_ =
        std::make_unique<HotKey>(prefs_->clipKeyCode(), prefs_->clipKeyMods(), [this] { store().openClipboard(); });
}

void AppDelegate::serveExtensions() {
    store();
    bridge_ = ExtensionBridge::make(store_);
    // A browser's host that went away must fail a write, not end the application.
    std::signal(SIGPIPE, SIG_IGN);
    bridge_->listen(BrowserExtension::socketPath(), false);

    if (!options_.simulated) {
        // Safari's extension reaches the application in the app group's folder: that folder and
        // its socket are made once an index holds Safari, and never on a computer without it.
        const auto serveSafari = [this] {
            if (servingSafari_)
                return;
            const IndexPtr index = store().index();
            if (!index)
                return;
            const std::vector<BrowserPtr> browsers = index->browsers();
            if (std::none_of(browsers.begin(), browsers.end(),
                             [](const BrowserPtr& browser) { return browser->family() == Family::safari; }))
                return;
            servingSafari_ = true;
            bridge_->listen(BrowserExtension::safariSocketPath(), true);
        };
        connect(store_.get(), &Store::indexChanged, this, serveSafari);
        serveSafari();
    }
    connect(prefs_.get(), &Prefs::browserLinksChanged, this, [this](bool on) {
        MainQueue::post(this, [this, on] {
            if (on) {
                store().installExtensionHost();
                return;
            }
            const IndexPtr index = store().index();
            BrowserExtension::uninstall(index ? index->browsers() : std::vector<BrowserPtr>());
        });
    });
    // No system search takes the items here: nothing is made or handed over for it.
    if (options_.simulated || !SystemOffers::systemSearch)
        return;
    // The system's search follows the newest index and switch, a turn of the main queue later.
    const auto followSearch = [this] {
        MainQueue::post(this, [this] {
            if (!prefs_->spotlight())
                Spotlight::clear();
            else if (const IndexPtr index = store().index())
                Spotlight::update(*index);
        });
    };
    connect(store_.get(), &Store::indexChanged, this, followSearch);
    connect(prefs_.get(), &Prefs::spotlightChanged, this, followSearch);
    followSearch();
}

void AppDelegate::scheduleRefresh() {
    MainQueue::after(this, refreshEvery, [this] {
        store().refreshIfChanged();
        scheduleRefresh();
    });
}

void AppDelegate::tellCrash() {
    // A crash of a run on made-up browsers is not the user's to hear about.
    if (!options_.crashedLastTime || options_.simulated)
        return;
    QString log = Crash::log();
    const QString home = Paths::home();
    if (log.startsWith(home + u'/'))
        log = u'~' + log.mid(home.size());
    Problem problem;
    problem.bold = tr("Brevanto quit unexpectedly last time.");
    problem.text = tr(" What went wrong is in %1. If it happens again, please send it to %2.")
                       .arg(log, QString(BuildInfo::supportAddress));
    store().setProblem(problem);
}

void AppDelegate::routeLeftovers() {
    if (options_.simulated)
        return;
    const Crash::Leftovers leftovers = Crash::leftovers();
    if (leftovers.reopen.isEmpty())
        return;
    MainQueue::after(this, leftoversAfter, [this, leftovers] {
        // Handed over again by the system in this run: routed then already.
        for (const QString& link : leftovers.reopen) {
            if (!arrived_.contains(link))
                store().route({.url = link});
        }
        // The rest open only when the user picks a profile for each in the panel.
        for (const QString& link : leftovers.offer) {
            if (!arrived_.contains(link))
                store().ask(link, std::nullopt);
        }
    });
}
