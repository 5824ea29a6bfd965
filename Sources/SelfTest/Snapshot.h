#pragma once

#include "Store/Prefs.h"
#include "Store/Store.h"

#include <QDir>
#include <QImage>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class QQmlComponent;
class QQmlEngine;
class QQuickItem;

// The snapshot mode: the program's own screens rendered off screen into PNG files, light and dark.
namespace Snapshot {

// Renders every scene into the folder (made when missing). Nothing is routed, opened, registered
// or shown. The process's status: 0, or 1 with a line on standard error naming the folder when it
// cannot be made or written.
int run(const QString& folder);

// The mode as the entry starts it: offscreen, an application object of its own, then run.
int main(const QString& program, const QString& folder);

// Two runs draw the same pictures: the clock stands at one moment (the next 10:00 UTC, UTC as the
// zone) for the simulated world, the smart order and every view. The entry calls it before it
// makes the world.
void fixClock();

// Lets seconds pass: the main loop runs that long, then, while a run steps the animations, their
// clock moves as far in frames of at most 16 ms, each given a turn of the loop, so every frame of
// motion is drawn at the same moment on every run whatever the machine's speed.
void pass(double seconds);

// What the scenes of one run share: the run's preferences and store, the engine the views are
// made on, the folder, and the renderer.
class Shots {
public:
    Shots(QDir folder, std::shared_ptr<Prefs> prefs, std::shared_ptr<Store> store);
    ~Shots();

    // Writes <name>-light.png and then <name>-dark.png: for each, the view the builder makes anew,
    // in an off-screen window of the view's implicit size drawn under that appearance (background
    // white 0.96, or 0.14 when dark), 0.4 s after it was made. A view that never draws writes no
    // file. The builder's item is deleted after its picture.
    void shot(const QString& name, const std::function<QQuickItem*(QQmlEngine& engine)>& view);

    // The path of a file in the folder.
    QString file(const QString& name) const;
    // Writes the picture as a PNG file of that name in the folder, replacing one there; nothing
    // for a null picture; a failed write leaves the old file and says so in the log.
    void write(const QImage& image, const QString& name) const;

    QQmlEngine& engine() { return *engine_; }
    Prefs& prefs() { return *prefs_; }
    Store& store() { return *store_; }
    const std::shared_ptr<Prefs>& sharedPrefs() const { return prefs_; }
    const std::shared_ptr<Store>& sharedStore() const { return store_; }

private:
    QDir folder_;
    std::shared_ptr<Prefs> prefs_;
    std::shared_ptr<Store> store_;
    std::unique_ptr<QQmlEngine> engine_;
};

// The component's item made with these properties, owned by the caller; none, and nothing left
// over, when the component makes no item.
QQuickItem* made(QQmlComponent& component, const QVariantMap& properties);

// The scenes, in the order a run takes them: the menu bar and every setup page; the panel, picker
// and toast scenes (after the run's panel window is made); the settings tabs.
void menuBarAndSetupScenes(Shots& shots);
void panelScenes(Shots& shots);
void settingsScenes(Shots& shots, const QStringList& tabs);

}
