/*
 * Runs the setup window from its creation to its end. `build` makes the view, listens to the model
 * and sizes the frame; from then on a change of the view's implicit height goes through `fit` to
 * `setFrame`, and each change of the window's height goes back to the view through `pin`. The
 * endings meet in `close`, except `quitting`, which skips its steps. closed_ lets only the first
 * ending act, and endTold_ keeps `ended` from being said twice.
 */
#include "Interface/Setup/SetupWindow.h"

#include "Interface/Controls/WindowFit.h"
#include "Interface/Controls/WindowKeys.h"
#include "Interface/QmlModule.h"
#include "Interface/Setup/SetupGeometry.h"
#include "Platform/MainQueue.h"
#include "Platform/UserDefaults.h"
#include "Platform/WindowCover.h"
#include "Store/Prefs.h"
#include "Store/PrefsKeys.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QScreen>
#include <QVariantAnimation>

#include <cmath>

SetupWindow::SetupWindow(Store& store, Prefs& prefs) : model_(std::make_unique<SetupModel>(store, prefs)) {
    build();
}

SetupWindow::SetupWindow(std::unique_ptr<SetupModel> model) : model_(std::move(model)) {
    build();
}

// The cover goes first because its callback looks into the view.
SetupWindow::~SetupWindow() {
    cover_.reset();
    delete root_.data();   // before the engine that made it
}

void SetupWindow::build() {
    setTitle(tr("Set Up Brevanto"));
    setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setMinimumWidth(SetupGeometry::width);
    setMaximumWidth(SetupGeometry::width);
    engine_ = std::make_unique<QQmlEngine>();
    root_ = QmlModule::create(*engine_, u"Setup/SetupView.qml",
                              {{QStringLiteral("setup"), QVariant::fromValue(model_.get())}});

    connect(model_.get(), &SetupModel::finished, this, &SetupWindow::finish);
    connect(model_.get(), &SetupModel::hotKeyChanged, this, &SetupWindow::hotKeyChanged);
    if (root_) {
        // The parent item places the view in the scene; the QObject parent is set separately, as
        // Qt does not derive one from the other.
        root_->setParentItem(contentItem());
        root_->setParent(contentItem());
        root_->forceActiveFocus();
        WindowFit::polishAll(root_);
        // Read after polishing, so that the first frame already has the laid-out height. Without a
        // view it stays 0 and the frame below is one unit high.
        contentHeight_ = root_->implicitHeight();
        connect(root_, &QQuickItem::implicitHeightChanged, this, [this] {
            if (root_)
                fit(QSizeF(SetupGeometry::width, root_->implicitHeight()));
        });
        connect(this, &QWindow::heightChanged, this, [this] { pin(); });
    }
    QRect frame(0, 0, SetupGeometry::width, std::max(1, int(std::ceil(contentHeight_))));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        frame.moveCenter(screen->availableGeometry().center());
    applyFrame(frame);
    pin();
}

void SetupWindow::exposeEvent(QExposeEvent* event) {
    QQuickWindow::exposeEvent(event);
    // The view is on screen: its re-checks begin (once; a closed window starts nothing).
    if (isExposed() && !closed_)
        model_->start();
    // The cover needs an X11 window id, so it is made only on xcb, once the window is exposed, and
    // kept for later exposures.
    if (isExposed() && !cover_ && QGuiApplication::platformName() == QStringLiteral("xcb")) {
        cover_ = std::make_unique<WindowCover>(quint32(winId()));
        // The cover is ours and goes first: its reports end with us.
        cover_->changed = [this](bool covered) {
            // Looked up at each report, since the view may have been dropped in the meantime.
            QQuickItem* band = root_ ? root_->findChild<QQuickItem*>(QStringLiteral("band")) : nullptr;
            if (band)
                band->setProperty("covered", covered);
        };
    }
}

void SetupWindow::fit(QSizeF size) {
    MainQueue::post(this, [this, size] {
        // Checked when the posted call runs, not when it is posted: the window may have closed in
        // between.
        if (closed_ || size.height() <= 0)
            return;
        // Height and pin come before the tolerance check, so the view gets its exact height even
        // if the window stays. At a window height of 400, a report of 400.4 only pins the view,
        // while 400.6 sets a frame of 401.
        contentHeight_ = size.height();
        pin();
        if (std::abs(size.height() - height()) <= 0.5)
            return;
        const QRect target(x(), y(), SetupGeometry::width, int(std::ceil(size.height())));
        setFrame(target, isVisible());
    });
}

void SetupWindow::finish(bool settingsNext) {
    // endTold_ is claimed before closing; otherwise close would post its own ended(false) and the
    // footer's flag would come second.
    const bool tell = !endTold_;
    endTold_ = true;
    close();
    if (tell)
        emit ended(settingsNext);
}

void SetupWindow::close() {
    if (closed_)
        return;
    // Set before hiding, so that whatever the hiding sets off already finds the window closed.
    closed_ = true;
    hide();
    if (!keepPage_) {
        Prefs& prefs = model_->prefs();
        prefs.setSetupPage(std::nullopt);
        prefs.d().remove(PrefsKeys::setupPage);
    }
    // Posted rather than emitted, so that listeners run after the caller of close has returned.
    // After finish the flag is already set and nothing is posted.
    if (!std::exchange(endTold_, true))
        MainQueue::post(this, [this] { emit ended(false); });
    dropView();
}

void SetupWindow::quitting() {
    if (closed_)
        return;
    closed_ = true;
    // Counts as told, so a later finish stays silent as well.
    endTold_ = true;
    hide();
    dropView();
}

void SetupWindow::dropView() {
    model_->stop();
    if (root_) {
        root_->setParentItem(nullptr);
        // Deleted later because a close can start in a handler of the view itself. root_ is
        // cleared at once, so pin, fit and the cover's callback treat the view as gone.
        root_->deleteLater();
        root_ = nullptr;
    }
}

bool SetupWindow::event(QEvent* event) {
    if (event->type() == QEvent::KeyPress && !closed_) {
        // Ctrl+W and Esc close setup as they close settings; the page stays for the next setup.
        // The pages do not scroll: the paging keys stay the controls'.
        if (WindowKeys::handle(*static_cast<QKeyEvent*>(event),
                               {.deliver = [this](QEvent* press) { return QQuickWindow::event(press); },
                                .close = [this] { closeKeepingPage(); },
                                .page = {}}))
            return true;
    }
    // A close from the title bar arrives here as an event and takes the same path as a direct
    // call.
    if (event->type() == QEvent::Close)
        close();
    return QQuickWindow::event(event);
}

void SetupWindow::closeKeepingPage() {
    // Must be set before close, which reads it when deciding whether to forget the page.
    keepPage_ = true;
    close();
}

void SetupWindow::pin() {
    // While the window grows from 300 to 450 the view has its 450 from the start and is only
    // uncovered; while it shrinks, the view follows the window down.
    if (root_)
        root_->setHeight(std::max<double>(height(), contentHeight_));
}

void SetupWindow::applyFrame(QRect frame) {
    WindowFit::apply(*this, frame);
}

void SetupWindow::setFrameSetterForTesting(FrameSetter setter) {
    frameSetter_ = std::move(setter);
}

void SetupWindow::setFrame(QRect frame, bool animated) {
    // A recorder replaces both ways of setting a frame; the window itself then stays as it is.
    if (frameSetter_) {
        frameSetter_(frame, animated);
        return;
    }
    if (!animated) {
        applyFrame(frame);
        return;
    }
    // A newer frame replaces one still on its way.
    if (animation_)
        animation_->stop();
    animation_ = WindowFit::animate(*this, frame, animationSeconds);
}
