#include "Interface/Controls/Render.h"
#include "Interface/Controls/Theme.h"
#include "Interface/Controls/WindowFit.h"
#include "Interface/QmlModule.h"
#include "Platform/Files.h"
#include "Platform/Log.h"
#include "SelfTest/SelfTest.h"
#include "SelfTest/Snapshot.h"

#include <QBuffer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtMath>

namespace Snapshot {

namespace {

struct Entry {
    Appearance appearance;
    const char* suffix;
    double white;
};

const Entry entries[] = {
    {Appearance{.dark = false}, "light", 0.96},
    {Appearance{.dark = true}, "dark", 0.14},
};

// Gives the window and the item the item's implicit size; whether that changed the size.
bool fit(QQuickWindow& window, QQuickItem& item) {
    const QSize size(qMax(1, qCeil(item.implicitWidth())), qMax(1, qCeil(item.implicitHeight())));
    if (size == window.size())
        return false;
    window.resize(size);
    item.setSize(size);
    return true;
}

}

Shots::Shots(QDir folder, std::shared_ptr<Prefs> prefs, std::shared_ptr<Store> store)
    : folder_(std::move(folder)),
      prefs_(std::move(prefs)),
      store_(std::move(store)),
      engine_(std::make_unique<QQmlEngine>()) {
    QmlModule::prepare(*engine_);
}

Shots::~Shots() = default;

QQuickItem* made(QQmlComponent& component, const QVariantMap& properties) {
    return QmlModule::create(component, properties);
}

QString Shots::file(const QString& name) const {
    return folder_.filePath(name);
}

void Shots::write(const QImage& image, const QString& name) const {
    if (image.isNull())
        return;
    // Encoded in memory first, so the file is written in one checked write.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return;
    if (const auto problem = Files::writeWhole(this->file(name), bytes))
        Log::error(QStringLiteral("snapshot"), QStringLiteral("Couldn't write %1: %2").arg(this->file(name), *problem));
}

void Shots::shot(const QString& name, const std::function<QQuickItem*(QQmlEngine& engine)>& view) {
    const std::optional<Appearance> before = Theme::forcedAppearance();
    for (const Entry& entry : entries) {
        // The views read the theme when they are made, so the appearance is in force from the start.
        Theme::force(entry.appearance);
        QQuickWindow window;
        window.setFlag(Qt::FramelessWindowHint);
        window.setColor(QColor::fromRgbF(float(entry.white), float(entry.white), float(entry.white)));
        QQuickItem* item = view(*engine_);
        if (item) {
            item->setParentItem(window.contentItem());
            // Laid out whole before it is measured, and measured again before its picture: a
            // view whose parts load after it was made grows meanwhile.
            WindowFit::polishAll(item);
            fit(window, *item);
            window.setPosition(-10000, -10000);
            window.show();
            pass(0.4);
            if (fit(window, *item))
                pass(0.1);
            write(Render::grab(window, entry.appearance),
                  name + QLatin1Char('-') + QLatin1String(entry.suffix) + QStringLiteral(".png"));
            window.close();
            delete item;   // before its window
        }
    }
    Theme::force(before);
}

}
