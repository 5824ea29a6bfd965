#include "Shell/Panel.h"

#include "Interface/Panel/PanelGeometry.h"
#include "Interface/QmlModule.h"
#include "Platform/MainQueue.h"
#include "Platform/X11Display.h"
#include "Shell/PanelPlacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>

#include <utility>

namespace {

Qt::WindowFlags panelFlags(bool x11) {
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    if (x11)
        flags |= Qt::X11BypassWindowManagerHint;
    return flags;
}

}

Panel::Panel(QQmlEngine& engine, QQuickItem* content) : Panel(engine, content, Questions()) {
}

Panel::Panel(QQmlEngine& engine, QQuickItem* content, Questions questions)
    : questions_(std::move(questions)),
      x11_(QGuiApplication::platformName() == QStringLiteral("xcb")),
      content_(content) {
    setFlags(panelFlags(x11_));
    // Never drawn (the panel has no title bar), but its name to assistive applications.
    setTitle(QStringLiteral("Brevanto"));
    // The corners outside the frame stay clear.
    QSurfaceFormat surface = format();
    surface.setAlphaBufferSize(8);
    setFormat(surface);
    setColor(Qt::transparent);
    resize(PanelGeometry::width, PanelGeometry::height);

    traits_.level = WindowTraits::floatingLevel;
    traits_.collectionBehavior =
        WindowTraits::canJoinAllSpaces | WindowTraits::transient | WindowTraits::fullScreenAuxiliary;
    // Takes the keyboard without bringing the application forward; losing the keyboard, not the
    // application's deactivation, is what hides it.
    traits_.nonActivating = true;

    frame_ = QmlModule::create(engine, u"Panel/PanelFrame.qml", {}, QmlModule::OnFailure::stop);
    frame_->setParent(contentItem());
    frame_->setParentItem(contentItem());
    if (content_) {
        QQmlEngine::setObjectOwnership(content_, QQmlEngine::CppOwnership);
        content_->setParent(frame_);
        frame_->setProperty("content", QVariant::fromValue(content_));
    }
    // The content asks for another size while it shows (a banner, the picker): the panel follows,
    // its top left staying where it is.
    const auto follow = [this] {
        if (isVisible())
            fit();
    };
    connect(frame_, &QQuickItem::implicitWidthChanged, this, follow);
    connect(frame_, &QQuickItem::implicitHeightChanged, this, follow);
}

Panel::~Panel() {
    // Items go before their window, and the content before the frame that holds it: deleted
    // whole while its bindings still work, it goes quietly, where going as the frame's child it
    // would unhook its rows from their parents first and their bindings would read a null parent.
    delete content_;
    delete frame_;
}

void Panel::fit() {
    const QSizeF preferred(frame_->implicitWidth(), frame_->implicitHeight());
    if (preferred.width() > 0)
        resize(preferred.toSize());
}

void Panel::show(std::optional<QRect> below) {
    if (content_)
        content_->ensurePolished();
    fit();

    QList<PanelPlacement::Screen> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append({screen->geometry(), screen->availableGeometry()});
    if (const auto place = PanelPlacement::topLeft(below, QCursor::pos(), screens, size()))
        setPosition(*place);

    QWindow::show();
    if (x11_)
        raise();   // a visible override-redirect window may lie under a newer one
    wantsKeyboard_ = true;
    takeKeyboard();
}

void Panel::takeKeyboard() {
    requestActivate();
    // A window not yet on screen takes it once it is (exposeEvent).
    if (!x11_ || !isExposed())
        return;
    if (!display_)
        display_ = X11Display::open();
    if (display_)
        display_->focus(quint32(winId()));
}

void Panel::exposeEvent(QExposeEvent* event) {
    QQuickWindow::exposeEvent(event);
    if (x11_ && isExposed() && wantsKeyboard_ && !isActive())
        takeKeyboard();
}

void Panel::orderOut() {
    const bool wasVisible = isVisible();
    wantsKeyboard_ = false;
    if (x11_)
        setKeyboardGrabEnabled(false);
    hide();
    if (wasVisible)
        emit closed();
}

void Panel::becomeKey() {
    setLevel(WindowTraits::floatingLevel);
    // The window has the input focus by now (X11 activates a window once it is mapped); the grab
    // keeps every key with it while the active window stays the user's.
    if (x11_)
        setKeyboardGrabEnabled(true);
}

void Panel::resignKey() {
    const bool keepsLink = isAsking();
    if (!sticky && !keepsLink) {
        orderOut();
        return;
    }
    // It stays, but the keyboard goes back to the others; a picker stays in front.
    if (x11_)
        setKeyboardGrabEnabled(false);
    setLevel(keepsLink ? WindowTraits::floatingLevel : WindowTraits::normalLevel);
}

void Panel::cancelOperation() {
    orderOut();
}

void Panel::setLevel(int level) {
    traits_.level = level;
    const bool onTop = level > WindowTraits::normalLevel;
    if (flags().testFlag(Qt::WindowStaysOnTopHint) != onTop)
        setFlag(Qt::WindowStaysOnTopHint, onTop);
}

void Panel::focusInEvent(QFocusEvent* event) {
    QQuickWindow::focusInEvent(event);
    wantsKeyboard_ = false;
    becomeKey();
}

void Panel::focusOutEvent(QFocusEvent* event) {
    QQuickWindow::focusOutEvent(event);
    resignKey();
    // A window of ours that takes the keyboard while the picker asks (the setup window appearing
    // at the first launch) waits behind it: the picker takes the keyboard back on a later turn,
    // once the focus change is over. Another application keeps what it took.
    const QWindow* taker = QGuiApplication::focusWindow();
    if (taker && taker != this && isAsking()) {
        MainQueue::post(this, [this] {
            if (isVisible() && isAsking() && !isActive()) {
                raise();
                takeKeyboard();
            }
        });
    }
}

void Panel::keyPressEvent(QKeyEvent* event) {
    if (questions_.isHotKey && questions_.isHotKey(*event)) {
        event->accept();
        orderOut();
        return;
    }
    // Unhandled unless an item of the view takes it: a field may use Escape itself.
    event->ignore();
    QQuickWindow::keyPressEvent(event);
    if (!event->isAccepted() && event->matches(QKeySequence::Cancel)) {
        event->accept();
        cancelOperation();
    }
}
