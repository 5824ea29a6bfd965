#pragma once

#include "SelfTest/Snapshot.h"
#include "Store/Choice.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QQuickItem;

// What the snapshot's panel, picker and toast scenes share: the views they render and the scenes
// kept in files of their own. Main thread only.
namespace Snapshot {

using View = std::function<QQuickItem*(QQmlEngine& engine)>;

// The panel's root view of a store and the run's preferences; its actions do nothing.
View panelView(Shots& shots, std::shared_ptr<Store> store);

// Where a toast says a link came from: an app (by name, with its icon when there is one) or a
// copied link.
struct ToastSource {
    enum class Kind { app, copied };
    Kind kind = Kind::app;
    QString name;
    QUrl icon;
};

// The opened-in toast of a choice with its reason line; nothing happens on its buttons.
View toastView(const Choice& choice, const QString& why, const std::optional<ToastSource>& source);

// The kept-in-its-profile toast of a notice; nothing happens on its buttons.
View keptToastView(const Store::KeptNotice& notice);

// The toast scenes: each only when the store lists a profile, the kept one when it lists two.
void toastScenes(Shots& shots);

// Only in the simulated world: the picker and toast of a link whose best profile's history could
// not be read, then the same link after one learned pick, printed as one line.
void guessScene(Shots& shots);

}
