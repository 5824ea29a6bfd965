#include "Shell/Toast.h"

#include "Interface/Controls/ProfileValue.h"
#include "Interface/Panel/SignalRelay.h"
#include "Interface/QmlModule.h"
#include "Platform/Activation.h"
#include "Platform/AppIcon.h"
#include "Platform/MainQueue.h"
#include "Platform/X11Display.h"
#include "Shell/HotKey.h"

#include <QAccessible>
#include <QCursor>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QUrl>

namespace {

constexpr double openedSeconds = 4;
constexpr double keptSeconds = 7;
constexpr double offerSeconds = 9;
constexpr double afterLeaving = 1.5;
constexpr int announcePriority = 90;

QList<PanelPlacement::Screen> qtScreens() {
    QList<PanelPlacement::Screen> list;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        list.append({primary->geometry(), primary->availableGeometry()});
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary)
            list.append({screen->geometry(), screen->availableGeometry()});
    }
    return list;
}

// An app's icon as an image the views can load; empty when it has none.
QUrl iconOf(const std::optional<QString>& location) {
    if (!location)
        return {};
    const std::optional<QString> file = AppIcon::file(*location);
    return file ? QUrl::fromLocalFile(*file) : QUrl();
}

}

std::optional<QPoint> Toast::topLeft(QPoint pointer, const QList<PanelPlacement::Screen>& screens, QSize size,
                                     const std::optional<QRect>& trayIcon) {
    if (screens.isEmpty())
        return std::nullopt;
    const PanelPlacement::Screen* chosen = &screens.constFirst();
    for (const PanelPlacement::Screen& screen : screens) {
        if (screen.frame.contains(pointer)) {
            chosen = &screen;
            break;
        }
    }
    const QRect& area = chosen->available;
    QPoint place(area.x() + area.width() - size.width() - rightGap + margin, area.y() + topGap - margin);
    if (trayIcon && trayIcon->isValid()) {
        // The card with the gap it keeps from the screen's edge, against the icon.
        const QRect card(place + QPoint(margin, margin), size - QSize(2 * margin, 2 * margin));
        if (card.adjusted(0, -topGap, 0, topGap).intersects(*trayIcon))
            place.setY(trayIcon->bottom() + 1 + topGap - margin);
    }
    return place;
}

Toast::Toast() : Toast(Desktop()) {
}

Toast::Toast(Desktop desktop) : desktop_(std::move(desktop)) {
}

Toast::~Toast() {
    stopListening();
    // Items go before their window, the window before its engine.
    delete card_.data();
    window_.reset();
    engine_.reset();
}

void Toast::ensureWindow() {
    if (window_)
        return;
    engine_ = std::make_unique<QQmlEngine>();
    QmlModule::prepare(*engine_);
    window_ = std::make_unique<QQuickWindow>();
    // A tool tip to the window manager (on X11 it leaves it alone: no frame, no focus, no place in
    // the window list), which never takes the keyboard, so the browser stays in front.
    window_->setFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    // Given the keyboard by Super+N, the card stays while it keeps it and goes a moment after.
    QObject::connect(window_.get(), &QWindow::activeChanged, this, [this] {
        if (!window_ || !window_->isVisible())
            return;
        if (window_->isActive())
            ++hideGeneration_;
        else if (!card_ || !card_->property("inside").toBool())
            hideLater(afterLeaving);
    });
    QSurfaceFormat surface = window_->format();
    surface.setAlphaBufferSize(8);
    window_->setFormat(surface);
    window_->setColor(Qt::transparent);
    window_->resize(340, 64);
}

bool Toast::drawsMargin() {
    if (desktop_.compositing)
        return desktop_.compositing();
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        return true;
    if (!display_)
        display_ = X11Display::open();
    return display_ && display_->compositing();
}

QQuickItem* Toast::make(const QString& file, const QVariantMap& properties) {
    ensureWindow();
    return QmlModule::create(*engine_, QString(QStringLiteral("Toast/") + file), properties,
                             QmlModule::OnFailure::stop);
}

void Toast::relay(QQuickItem* card, const char* signal, std::function<void()> run) {
    new SignalRelay(card, signal, std::move(run));
}

std::function<void()> Toast::wrapped(std::function<void()> action) {
    const QPointer<Toast> self(this);
    return [self, action = std::move(action)] {
        if (self)
            self->hide();
        if (action)
            action();
    };
}

void Toast::forget() {
    choice_.reset();
    why_.clear();
    source_.reset();
    undo_ = nullptr;
    kept_.reset();
    silence_ = nullptr;
    offer_.reset();
    plainBrowser_.reset();
}

void Toast::show(const Choice& choice, const QString& why, const std::optional<Source>& from,
                 std::function<void()> undo) {
    forget();
    choice_ = choice;
    why_ = why;
    source_ = from;
    undo_ = wrapped(std::move(undo));

    QString source;
    QString sourceName;
    QUrl sourceIcon;
    if (from) {
        source = from->kind == Source::Kind::copied ? QStringLiteral("copied") : QStringLiteral("app");
        sourceName = from->name;
        sourceIcon = iconOf(from->icon);
    }
    QQuickItem* card = make(QStringLiteral("ToastView.qml"),
                            {{QStringLiteral("profile"), QVariant::fromValue(ProfileValue(choice.profile))},
                             {QStringLiteral("why"), why},
                             {QStringLiteral("source"), source},
                             {QStringLiteral("sourceName"), sourceName},
                             {QStringLiteral("sourceIcon"), sourceIcon},
                             {QStringLiteral("hasLink"), choice.url.has_value()}});
    relay(card, "undo()", undo_);
    const QString name = choice.profile ? choice.profile->name() : QString();
    present(card, openedSeconds, tr("Opened in %1").arg(name));
    // Switching to a tab that was already open leaves nothing to take back.
    if (choice.url && choice.profile)
        listenForUndo(choice.profile->browser().bundleID(), undo_);
}

void Toast::showKept(const Store::KeptNotice& notice, std::function<void()> silence) {
    forget();
    kept_ = notice;
    silence_ = wrapped(std::move(silence));
    QQuickItem* card = make(QStringLiteral("KeptToastView.qml"),
                            {{QStringLiteral("here"), QVariant::fromValue(ProfileValue(notice.here))},
                             {QStringLiteral("why"), notice.why},
                             {QStringLiteral("instead"), QVariant::fromValue(ProfileValue(notice.instead))}});
    relay(card, "move()", wrapped(notice.move));
    relay(card, "silence()", silence_);
    const QString name = notice.here ? notice.here->name() : QString();
    present(card, keptSeconds, tr("Kept in %1. %2").arg(name, notice.why));
}

void Toast::showAppOffer(const Store::AppOffer& offer) {
    forget();
    offer_ = offer;
    const bool opened = offer.kind == Store::AppOffer::Kind::opened;
    QQuickItem* card = make(QStringLiteral("AppOfferView.qml"),
                            {{QStringLiteral("kind"), opened ? QStringLiteral("opened") : QStringLiteral("offer")},
                             {QStringLiteral("site"), offer.site},
                             {QStringLiteral("appName"), offer.app.name},
                             {QStringLiteral("appIcon"), iconOf(offer.app.url)}});
    relay(card, "act()", wrapped(offer.act));
    present(card, offerSeconds, card->property("title").toString());
}

void Toast::showOpenedPlainly(const QString& browserName, const QString& application) {
    forget();
    plainBrowser_ = browserName;
    QQuickItem* card = make(QStringLiteral("PlainToastView.qml"),
                            {{QStringLiteral("browserName"), browserName},
                             {QStringLiteral("browserIcon"), iconOf(application)},
                             {QStringLiteral("line"), Store::noProfileYet()}});
    // Long enough to read the line.
    present(card, keptSeconds, tr("Opened in %1. %2").arg(browserName, Store::noProfileYet()));
}

void Toast::present(QQuickItem* card, double seconds, const QString& announce) {
    relay(card, "close()", wrapped(nullptr));
    const QPointer<Toast> self(this);
    QPointer<QQuickItem> watched(card);
    relay(card, "insideChanged()", [self, watched] {
        if (self && watched && watched == self->card_)
            self->hovering(watched->property("inside").toBool());
    });
    stopListening();

    // The card before may be running the action that brought this one: it goes once that ends.
    if (card_) {
        card_->setVisible(false);
        card_->setParentItem(nullptr);
        card_->deleteLater();
    }
    card_ = card;
    const bool withMargin = drawsMargin();
    card->setProperty("margin", withMargin ? margin : 0);
    card->setProperty("announcement", announce);
    // What the window says to assistive applications: its card's message.
    window_->setTitle(announce);
    card->setParent(window_->contentItem());
    card->setParentItem(window_->contentItem());
    connect(card, &QQuickItem::implicitWidthChanged, window_.get(), [this] { fit(); });
    connect(card, &QQuickItem::implicitHeightChanged, window_.get(), [this] { fit(); });
    fit();

    const QSize size = QSize(qCeil(card->implicitWidth()), qCeil(card->implicitHeight()))
        + (withMargin ? QSize(0, 0) : QSize(2 * margin, 2 * margin));
    const QPoint pointer = desktop_.pointer ? desktop_.pointer() : QCursor::pos();
    const QList<PanelPlacement::Screen> screens = desktop_.screens ? desktop_.screens() : qtScreens();
    if (const auto place = topLeft(pointer, screens, size, desktop_.trayIcon ? desktop_.trayIcon() : std::nullopt)) {
        // Without the margin the window holds the card alone, where the card would be.
        window_->setPosition(withMargin ? *place : *place + QPoint(margin, margin));
    }
    // Each card shows without the keyboard; Super+N hands it over.
    window_->setFlag(Qt::WindowDoesNotAcceptFocus, true);
    window_->show();
    if (!focusKey_) {
        focusKey_ = std::make_unique<HotKey>(focusKeyCode, focusKeyMods, [this] { takeKeyboard(); });
    }
    // A visible override-redirect window may lie under a newer one.
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        window_->raise();

    announced_ = Announcement{announce, announcePriority};
    QAccessibleEvent alert(card, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);

    hideLater(seconds);
}

void Toast::fit() {
    if (!card_ || !window_)
        return;
    const QSize size(qCeil(card_->implicitWidth()), qCeil(card_->implicitHeight()));
    if (!size.isEmpty())
        window_->resize(size);
}

void Toast::hideLater(double seconds) {
    const quint64 generation = ++hideGeneration_;
    MainQueue::after(this, seconds, [this, generation] {
        if (hideGeneration_ == generation)
            hide();
    });
}

void Toast::hovering(bool inside) {
    if (inside)
        ++hideGeneration_;   // the pending hide no longer runs
    else if (!hasKeyboard())
        hideLater(afterLeaving);
}

void Toast::takeKeyboard() {
    if (!visible() || !card_)
        return;
    ++hideGeneration_;
    window_->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    window_->requestActivate();
    // The window manager leaves a tool tip alone: the focus is set on the window directly.
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        if (!display_)
            display_ = X11Display::open();
        if (display_)
            display_->focus(quint32(window_->winId()));
    }
    QMetaObject::invokeMethod(card_, "takeKeys");
}

bool Toast::hasKeyboard() const {
    return visible() && window_->isActive();
}

bool Toast::visible() const {
    return window_ && window_->isVisible();
}

void Toast::hide() {
    const quint64 generation = ++hideGeneration_;
    if (window_)
        window_->hide();
    stopListening();
    focusKey_.reset();
    // Between toasts the window and its engine cost nothing: they go a while after the card hid,
    // when no card shows again by then (a new one bumps the generation) and none of their own
    // signals can still be running.
    MainQueue::after(this, releaseSeconds, [this, generation] {
        if (hideGeneration_ == generation && !visible())
            release();
    });
}

void Toast::release() {
    delete card_.data();
    window_.reset();
    engine_.reset();
}

void Toast::listenForUndo(const QString& bundleID, std::function<void()> undo) {
    stopListening();
    undoBrowser_ = bundleID;
    undoAction_ = std::move(undo);
    // Armed for as long as the card shows: hiding it, or the next card, lets go of the key.
    watcher_ = connect(&Activation::notifier(), &Activation::Notifier::activated, this, [this] { checkFront(); });
    checkFront();
}

void Toast::checkFront() {
    if (!watcher_)
        return;
    const std::optional<Activation::App> front = Activation::frontmost();
    if (!front || !front->bundleID || *front->bundleID != undoBrowser_) {
        undoKey_.reset();
        return;
    }
    // The press runs on a turn of its own: the undo lets go of this very key.
    if (!undoKey_)
        undoKey_ = std::make_unique<HotKey>(undoKeyCode, undoKeyMods, [undo = undoAction_] { MainQueue::post(undo); });
}

void Toast::stopListening() {
    if (watcher_)
        disconnect(watcher_);
    watcher_ = {};
    undoKey_.reset();
    undoBrowser_.clear();
    undoAction_ = nullptr;
}
