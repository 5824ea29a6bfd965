/*
 * Keeps a window of fixed width as tall as the settings tab it shows. build() makes the QML view
 * and sizes the window once; after that a tab's selection goes through resizeFor(), which measures
 * a throwaway copy and animates, while the view's own size reports go through fit() on a later
 * turn. Both store the height in contentHeight_ and call pin() before setFrame() changes the
 * window. switching_ holds reports back during an animation, and latest_ keeps the last one for
 * its end. close() drops the view but not the window, so code that uses root_ tests it first.
 */
#include "Interface/Settings/SettingsWindow.h"

#include "Interface/Controls/WindowFit.h"
#include "Interface/Controls/WindowKeys.h"
#include "Interface/QmlModule.h"
#include "Interface/Settings/SettingsGeometry.h"
#include "Interface/Settings/SettingsModel.h"
#include "Interface/Settings/SettingsTabs.h"
#include "Platform/MainQueue.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScreen>
#include <QVariantAnimation>

#include <cmath>

namespace {

// Evdev key positions (X keycodes) of the US layout's brackets.
constexpr quint32 leftBracketPosition = 34;
constexpr quint32 rightBracketPosition = 35;

}

std::optional<QPoint> SettingsWindow::placement(const std::optional<QRect>& over, QPoint pointer,
                                                const QList<Screen>& screens, QSize size) {
    if (screens.isEmpty())
        return std::nullopt;
    const double w = size.width();
    const double h = size.height();
    const QPointF anchor = over ? QPointF(over->x() + over->width() / 2.0, over->y()) : QPointF(pointer);
    const Screen* screen = &screens.front();
    for (const Screen& each : screens) {
        if (QRectF(each.frame).contains(anchor)) {
            screen = &each;
            break;
        }
    }
    // As a QRectF its right and bottom are x + width and y + height; QRect's own would be one
    // less.
    const QRectF v(screen->available);
    double top = over ? over->y() : v.top() + 0.22 * v.height();
    // Centred on the screen at first; a panel replaces this with its own middle, held inside the
    // area: with a width of 600, an area from 0 to 1920 and a middle at 1800, 1500 becomes 1320.
    double left = v.center().x() - w / 2;
    if (over)
        left = std::min(std::max(anchor.x() - w / 2, v.left()), v.right() - w);
    // The upper limit is applied last, so a window taller than the area starts at its top and runs
    // over the bottom.
    top = std::max(std::min(top, v.bottom() - h), v.top());
    return QPoint(qRound(left), qRound(top));
}

std::optional<int> SettingsWindow::tabStep(int key, Qt::KeyboardModifiers modifiers, quint32 scanCode) {
    const Qt::KeyboardModifiers counted =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (counted == Qt::ControlModifier && key == Qt::Key_Tab)
        return 1;
    if (counted != (Qt::ControlModifier | Qt::ShiftModifier))
        return std::nullopt;
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
        return -1;
    // A known position settles it alone: on a layout that types brackets elsewhere, the key that
    // yields one is not counted.
    if (scanCode != 0) {
        if (scanCode == rightBracketPosition)
            return 1;
        if (scanCode == leftBracketPosition)
            return -1;
        return std::nullopt;
    }
    // Shift turns a bracket into a brace on the US layout, so either symbol counts.
    if (key == Qt::Key_BracketRight || key == Qt::Key_BraceRight)
        return 1;
    if (key == Qt::Key_BracketLeft || key == Qt::Key_BraceLeft)
        return -1;
    return std::nullopt;
}

std::optional<int> SettingsWindow::tabStep(const QKeyEvent& event) {
    return tabStep(event.key(), event.modifiers(), event.nativeScanCode());
}

SettingsWindow::SettingsWindow(Store& store, Prefs& prefs, std::function<void()> hotKeyChanged, const QString& start)
    : model_(std::make_unique<SettingsModel>(store, prefs, std::move(hotKeyChanged))) {
    build(start);
}

SettingsWindow::SettingsWindow(std::unique_ptr<SettingsModel> model, const QString& start) : model_(std::move(model)) {
    build(start);
}

SettingsWindow::~SettingsWindow() {
    // The view is a child of contentItem(), which the base class deletes only after this class's
    // members, the engine among them, are gone.
    delete root_.data();   // before the engine that made it
}

void SettingsWindow::build(const QString& start) {
    setTitle(tr("Brevanto Settings"));
    setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setMinimumWidth(SettingsGeometry::width);
    setMaximumWidth(SettingsGeometry::width);
    engine_ = std::make_unique<QQmlEngine>();
    QmlModule::prepare(*engine_);
    component_ = std::make_unique<QQmlComponent>(engine_.get(), QmlModule::url(u"Settings/SettingsView.qml"));
    measure = [this](const QString& tab) { return measured(tab); };

    root_ = makeRoot(start, false);
    if (root_) {
        root_->setParentItem(contentItem());
        root_->setParent(contentItem());
        connect(root_, SIGNAL(selected(QString)), this, SLOT(resizeFor(QString)));
        const auto report = [this] {
            if (root_)
                fit(QSizeF(root_->implicitWidth(), root_->implicitHeight()));
        };
        connect(root_, &QQuickItem::implicitHeightChanged, this, report);
        connect(this, &QWindow::heightChanged, this, [this] { pin(); });
        report();
    }
    contentHeight_ = measure(start);
    // Rounded up so that a fractional height is not cut: 512.3 gives 513.
    applyFrame(QRect(position(), QSize(SettingsGeometry::width, int(std::ceil(contentHeight_)))));
    pin();
}

QQuickItem* SettingsWindow::makeRoot(const QString& start, bool measuring) const {
    return QmlModule::create(*component_,
                             {{QStringLiteral("settings"), QVariant::fromValue(model_.get())},
                              {QStringLiteral("start"), start},
                              {QStringLiteral("measuring"), measuring}});
}

double SettingsWindow::measured(const QString& tab) const {
    std::unique_ptr<QQuickItem> copy(makeRoot(tab, true));
    if (!copy)
        return 0;
    // Layouts settle their sizes when polished, and the copy is put in no window that would do it,
    // so its height is read only after this.
    WindowFit::polishAll(copy.get());
    return copy->implicitHeight();
}

QString SettingsWindow::current() const {
    return root_ ? root_->property("current").toString() : QString();
}

void SettingsWindow::place(std::optional<QRect> over) {
    QList<Screen> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append({screen->geometry(), screen->availableGeometry()});
    if (const auto point = placement(over, QCursor::pos(), screens, size()))
        setPosition(*point);
}

void SettingsWindow::close() {
    if (closedAlready_)
        return;
    // Set before hide() and closed(), so that a call coming back through either returns at once.
    closedAlready_ = true;
    hide();
    if (root_) {
        // Leaves the scene now but is deleted later, since the call may come from a key press the
        // view is still handling.
        root_->setParentItem(nullptr);
        root_->deleteLater();
        root_ = nullptr;
    }
    emit closed();
}

bool SettingsWindow::event(QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (const auto by = tabStep(*key)) {
            event->accept();
            step(*by);
            return true;
        }
        // Ctrl+Q by its key too: a platform whose key scheme binds no Quit (Qt's offscreen one,
        // say) would otherwise let it do nothing.
        const bool ctrlOnly = (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
        if (key->matches(QKeySequence::Quit) || (ctrlOnly && key->key() == Qt::Key_Q)) {
            event->accept();
            QCoreApplication::quit();
            return true;
        }
        // A recording shortcut never lets Esc come this far.
        if (WindowKeys::handle(*key,
                               {.deliver = [this](QEvent* press) { return QQuickWindow::event(press); },
                                .close = [this] { close(); },
                                .page =
                                    [this](int by) {
                                        if (root_)
                                            QMetaObject::invokeMethod(root_, "scrollPane", Q_ARG(int, by));
                                    }}))
            return true;
    }
    if (event->type() == QEvent::Close)
        close();
    return QQuickWindow::event(event);
}

void SettingsWindow::step(int by) {
    if (!root_)
        return;
    const QString next = SettingsTabs::stepped(model_->tabNames(), current(), by);
    QMetaObject::invokeMethod(root_, "go", Q_ARG(QString, next));
}

void SettingsWindow::pin() {
    if (root_)
        root_->setHeight(std::max<double>(height(), contentHeight_));
}

void SettingsWindow::resizeFor(const QString& tab) {
    // A report kept from the old tab must not be applied when this switch ends.
    latest_.reset();
    const double h = measure(tab);
    contentHeight_ = h;
    // Pinned before the animation: when growing from 400 to 600, the content has its 600 from the
    // start and the window uncovers it.
    pin();
    if (std::abs(h - height()) <= 0.5)
        return;
    const QRect target(x(), y(), width(), int(std::ceil(h)));
    if (!isVisible() || opacity() <= 0) {
        setFrame(target, false, {});
        return;
    }
    switching_ = true;
    // A frame setter may hold the callback past the window's life.
    const QPointer<SettingsWindow> self(this);
    setFrame(target, true, [self] {
        if (!self)
            return;
        self->switching_ = false;
        // Reports that came during the animation were only recorded; the last one is posted again
        // now that switching_ is clear.
        if (const auto size = self->latest_)
            self->fit(*size);
    });
}

void SettingsWindow::fit(QSizeF size) {
    latest_ = size;
    MainQueue::post(this, [this, size] {
        // Tested when the posted call runs, not when the report came, so a switch begun in between
        // still holds it back.
        if (switching_ || size.height() <= 0)
            return;
        contentHeight_ = size.height();
        pin();
        if (std::abs(size.height() - height()) > 0.5)
            setFrame(QRect(x(), y(), width(), int(std::ceil(size.height()))), false, {});
    });
}

void SettingsWindow::applyFrame(QRect frame) {
    WindowFit::apply(*this, frame);
}

void SettingsWindow::setFrameSetterForTesting(FrameSetter setter) {
    frameSetter_ = std::move(setter);
}

void SettingsWindow::setFrame(QRect frame, bool animated, std::function<void()> done) {
    // The setter has to call done itself; otherwise switching_ stays true after a tab switch and
    // later reports are not applied.
    if (frameSetter_) {
        frameSetter_(frame, animated, std::move(done));
        return;
    }
    if (!animated) {
        applyFrame(frame);
        if (done)
            done();
        return;
    }
    QVariantAnimation* animation = WindowFit::animate(*this, frame, animationSeconds);
    // With this as its context, the connection goes with the window, and done does not run after
    // that.
    connect(animation, &QVariantAnimation::finished, this, [done = std::move(done)] {
        if (done)
            done();
    });
}
