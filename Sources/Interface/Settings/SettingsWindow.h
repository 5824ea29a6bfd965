#pragma once

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRect>
#include <QSize>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

class Prefs;
class QKeyEvent;
class QQmlComponent;
class QQmlEngine;
class SettingsModel;
class Store;

// The settings window: the settings root view at the fixed width of SettingsGeometry and a height
// that fits the selected tab. A tab switch measures the new tab and animates to its height
// (0.18 s, ease-out), the top edge staying put; between switches the window follows the size the view reports.
// Ctrl+Tab and Ctrl+Shift+] step to the next tab, Ctrl+Shift+Tab and Ctrl+Shift+[ to the
// previous one; Ctrl+W and Esc close the window (Esc closes an open menu first), Ctrl+Q quits. The content stays pinned to the top and is never laid out shorter than it needs
// (while the window shrinks it is clipped at the bottom). The desktop keeps its decorations;
// every height here is the content's. Main thread only.
class SettingsWindow : public QQuickWindow {
    Q_OBJECT
public:
    static constexpr double animationSeconds = 0.18;

    struct Screen {
        QRect frame;       // the whole screen
        QRect available;   // without the desktop's panels
    };

    // Where the window's top-left goes for a window of this size: with the panel's frame, its top
    // edge on the panel's top and centred on it, pushed sideways into the available area of the
    // screen holding the panel's top middle; without one, on the screen under the pointer,
    // centred, its top 22 % of the available height down. Its top is kept inside the available
    // area (the top wins when the window is taller). The screen is the first whose frame holds
    // the anchor, else the first (Qt lists the primary first); nothing without a screen.
    static std::optional<QPoint> placement(const std::optional<QRect>& over, QPoint pointer,
                                           const QList<Screen>& screens, QSize size);

    // The tab step of a key press: Ctrl+Tab +1, Ctrl+Shift+Tab −1, Ctrl+Shift+] +1, Ctrl+Shift+[
    // −1; Shift, Ctrl, Alt and Meta must match exactly (lock keys and the keypad flag do not
    // count). The brackets go by key position (the native scan code) when the platform gives
    // one, else by the key.
    static std::optional<int> tabStep(int key, Qt::KeyboardModifiers modifiers, quint32 scanCode);
    static std::optional<int> tabStep(const QKeyEvent& event);

    // At the tab named start, sized to fit it, not yet shown. hotKeyChanged runs after a shortcut
    // recorder stored a new shortcut.
    SettingsWindow(Store& store, Prefs& prefs, std::function<void()> hotKeyChanged, const QString& start);
    // Over a model of the caller's (tests and the self-test); the window takes it.
    SettingsWindow(std::unique_ptr<SettingsModel> model, const QString& start);
    ~SettingsWindow() override;

    // Moves the window over the panel's frame, or near the top of the screen under the pointer;
    // before it is shown.
    void place(std::optional<QRect> over);
    // Closes the window and drops its view (with its timers and subscriptions), then says closed.
    // Once: later calls, and the desktop's close button after it, do nothing.
    void close();
    bool isClosed() const { return closedAlready_; }

    // The view reported its size: applied on the next turn of the main queue, unless a switch
    // animates then (the last report is applied after it).
    void fit(QSizeF size);

    // The height a tab needs: a measuring copy of the root view at that tab, never shown.
    std::function<double(const QString& tab)> measure;

    // Sets the frame at once; the height stays fixed for the desktop (only this window changes it).
    void applyFrame(QRect frame);
    // How a new frame is set: at once, or animated and then done. Tests record it.
    using FrameSetter = std::function<void(QRect frame, bool animated, std::function<void()> done)>;
    void setFrameSetterForTesting(FrameSetter setter);

    bool switching() const { return switching_; }
    double contentHeight() const { return contentHeight_; }
    QQuickItem* root() const { return root_; }
    SettingsModel& model() const { return *model_; }
    // The tab shown.
    QString current() const;

signals:
    // Once the window has closed; the maker drops the window here (with deleteLater).
    void closed();

public slots:
    // A tab switch: measures the tab and animates to its height (at once while hidden).
    void resizeFor(const QString& tab);

protected:
    bool event(QEvent* event) override;

private:
    void build(const QString& start);
    QQuickItem* makeRoot(const QString& start, bool measuring) const;
    double measured(const QString& tab) const;
    void step(int by);
    void pin();
    void setFrame(QRect frame, bool animated, std::function<void()> done);

    std::unique_ptr<SettingsModel> model_;
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQmlComponent> component_;
    QPointer<QQuickItem> root_;
    bool switching_ = false;
    std::optional<QSizeF> latest_;
    double contentHeight_ = 0;
    bool closedAlready_ = false;
    FrameSetter frameSetter_;
};
