#pragma once

#include "Interface/Setup/SetupModel.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRect>
#include <QSizeF>

#include <functional>
#include <memory>

class Prefs;
class QQmlEngine;
class QVariantAnimation;
class Store;
class WindowCover;

// The first-run setup window: the setup view at the fixed width SetupGeometry::width and a height that follows
// the size the view reports (a turn of the main queue later; nothing within half a point; the
// top edge staying put; animated over 0.18 s with an ease-out curve while shown). The content
// stays pinned to the top and is never laid out shorter than it needs. Made centred on the
// screen, not shown. However the user closes it, it forgets the saved page and, once, says
// `ended`: a footer button's flag when one ended setup, else false a turn of the main queue
// later (while the window lives). A quit of the application is no close: the page stays; Esc and
// Ctrl+W close and keep it too. The desktop keeps its decorations; every height here is the
// content's. Main thread only.
class SetupWindow : public QQuickWindow {
    Q_OBJECT
public:
    static constexpr double animationSeconds = 0.18;

    SetupWindow(Store& store, Prefs& prefs);
    // Over a model of the caller's (tests and the self-test); the window takes it.
    explicit SetupWindow(std::unique_ptr<SetupModel> model);
    ~SetupWindow() override;

    // The view's size: applied on the next turn of the main queue.
    void fit(QSizeF size);
    // Closes the window: hides it, forgets the saved page, says ended (a turn later) unless it
    // has, and drops the view with its timer. Once; later calls do nothing.
    void close();
    // The same, from the keyboard (Esc, Ctrl+W): the saved page stays, so setup run again from
    // settings goes on where the user left it.
    void closeKeepingPage();
    bool isClosed() const { return closed_; }
    // The application quits with the window open: it is hidden and its view dropped without the
    // steps of closing, so the saved page stays for the next launch and ended is never said.
    // Later closes do nothing.
    void quitting();

    // Sets the frame at once; the height stays fixed for the desktop (only this window changes it).
    void applyFrame(QRect frame);
    // How a new frame is set: at once or animated. Tests record it.
    using FrameSetter = std::function<void(QRect frame, bool animated)>;
    void setFrameSetterForTesting(FrameSetter setter);

    double contentHeight() const { return contentHeight_; }
    QQuickItem* root() const { return root_; }
    SetupModel& model() const { return *model_; }

signals:
    // Setup ended, by a footer button (settingsNext: "Open Settings") or by closing; said once.
    void ended(bool settingsNext);
    // The shortcut recorder stored a new shortcut.
    void hotKeyChanged();

protected:
    bool event(QEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;

private:
    void build();
    // The footer's end: the window closed, then ended said (unless it was).
    void finish(bool settingsNext);
    void pin();
    // Stops the model's timer and lets go of the view.
    void dropView();
    void setFrame(QRect frame, bool animated);

    std::unique_ptr<SetupModel> model_;
    std::unique_ptr<QQmlEngine> engine_;
    QPointer<QQuickItem> root_;
    double contentHeight_ = 0;
    bool closed_ = false;
    bool keepPage_ = false;
    bool endTold_ = false;
    FrameSetter frameSetter_;
    QPointer<QVariantAnimation> animation_;
    // Tells the band when the window is wholly covered, so that it stops drawing.
    std::unique_ptr<WindowCover> cover_;
};
