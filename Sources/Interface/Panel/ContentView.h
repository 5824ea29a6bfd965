#pragma once

#include <functional>
#include <memory>

class Prefs;
class QQmlEngine;
class QQuickItem;
class Store;

// The panel's root view (Panel/ContentView.qml): the picker while the store picks a link and an
// index exists, else the main panel; its rounded background; and the one open action through
// which everything chosen in the panel opens (the store's openChoice without a toast, privately
// while Shift is held, then dismiss). A new look of the preferences keeps its content, with its
// scroll positions and focus; the colours follow by binding.
//
// In QML it takes four inputs: `store` (a StoreModel), `prefs` (a PrefsModel), and the signals
// `dismiss()` (order the panel out) and `openSettings()` (show the settings window on its default
// tab), which its owner connects, and `saveHelper()` and `quit()`, run through the hooks. It asks for its size through its implicit size: 640 wide, 480
// high, 560 with a banner.
namespace ContentView {

// What the views ask of the application above them: the banner's "Save Helper…" and the
// footer's Quit. An empty hook does nothing.
struct Hooks {
    std::function<void()> saveHelper;
    std::function<void()> quit;
};

// Makes the view on the engine (prepared by QmlModule::prepare here) with models of the store and
// the preferences, owned by the view, and the two actions; main thread only. The caller owns the
// item (the panel takes it over).
QQuickItem* make(QQmlEngine& engine, std::shared_ptr<Store> store, std::shared_ptr<Prefs> prefs,
                 std::function<void()> dismiss, std::function<void()> openSettings, Hooks hooks = {});

}
