#include "Interface/Controls/Colours.h"
#include "Interface/Controls/Theme.h"
#include "Interface/QmlModule.h"
#include "Interface/Setup/SetupModel.h"
#include "Interface/Setup/SetupPages.h"
#include "SelfTest/Snapshot.h"
#include "Shell/MenuBarIcon.h"

#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickPaintedItem>
#include <QSvgRenderer>

#include <memory>
#include <vector>

namespace Snapshot {

namespace {

// The status symbols either side of our icon, drawn in black on a 20-unit grid; the row tints them.
const char wifi[] = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 15" width="20" height="15">
<path d="M10 13.6l2.3-2.5a3.4 3.4 0 0 0-4.6 0z"/>
<path d="M5.4 8.6l1.3 1.4a4.8 4.8 0 0 1 6.6 0l1.3-1.4a6.7 6.7 0 0 0-9.2 0z"/>
<path d="M2.9 5.9l1.3 1.4a8.4 8.4 0 0 1 11.6 0l1.3-1.4a10.3 10.3 0 0 0-14.2 0z"/>
<path d="M0.4 3.2l1.3 1.4a12 12 0 0 1 16.6 0l1.3-1.4a13.9 13.9 0 0 0-19.2 0z"/>
</svg>)";
const char battery[] = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 28 13" width="28" height="13">
<rect x="0.75" y="0.75" width="23.5" height="11.5" rx="3.2" fill="none" stroke="black" stroke-width="1.3" opacity="0.45"/>
<path d="M25.6 4.4a1.6 1.6 0 0 1 0 4.2z" opacity="0.45"/>
<rect x="2.5" y="2.5" width="14.8" height="8" rx="1.6"/>
</svg>)";

constexpr double rowHeight = 24;
constexpr double padding = 12;
constexpr double spacing = 14;

// The menu bar's right end as a picture: wifi, our icon drawn as a template in the foreground
// colour, and the battery, centred in a row 24 high.
class MenuBarRow : public QQuickPaintedItem {
public:
    MenuBarRow() {
        colour_ = Colours::text.resolved(Theme::appearance());
        const QSizeF icon = iconSize();
        setImplicitWidth(padding + wifiSize.width() + spacing + icon.width() + spacing + batterySize.width() + padding);
        setImplicitHeight(rowHeight);
    }

    void paint(QPainter* painter) override {
        painter->setRenderHint(QPainter::Antialiasing);
        double x = padding;
        x = symbol(painter, QByteArray(wifi), wifiSize, x) + spacing;
        const QSizeF icon = iconSize();
        const QRectF at(x, (height() - icon.height()) / 2, icon.width(), icon.height());
        painter->drawImage(
            at, tinted(MenuBarIcon::image().pixmap(icon.toSize(), painter->device()->devicePixelRatioF()).toImage()));
        x += icon.width() + spacing;
        symbol(painter, QByteArray(battery), batterySize, x);
    }

private:
    static constexpr QSizeF wifiSize{16, 12};
    static constexpr QSizeF batterySize{25.8, 12};

    static QSizeF iconSize() { return {18.5, 16}; }

    // The picture's shape filled with the row's colour.
    QImage tinted(QImage image) const {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter fill(&image);
        fill.setCompositionMode(QPainter::CompositionMode_SourceIn);
        fill.fillRect(image.rect(), colour_);
        return image;
    }

    // Draws the symbol at x, centred in the row's height; where the next item starts.
    double symbol(QPainter* painter, const QByteArray& svg, QSizeF size, double x) const {
        const qreal scale = painter->device()->devicePixelRatioF();
        QImage image((size * 4 * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QSvgRenderer renderer(svg);
        QPainter draw(&image);
        draw.setRenderHint(QPainter::Antialiasing);
        renderer.render(&draw);
        draw.end();
        painter->drawImage(QRectF(QPointF(x, (height() - size.height()) / 2), size), tinted(image));
        return x + size.width();
    }

    QColor colour_;
};

}

void menuBarAndSetupScenes(Shots& shots) {
    shots.shot(QStringLiteral("menubar"), [](QQmlEngine&) -> QQuickItem* { return new MenuBarRow; });

    // Each page's view reads the system's state when it is made, and its model lives until the
    // shot is written.
    QQmlComponent component(&shots.engine(), QmlModule::url(u"Setup/SetupView.qml"));
    std::vector<std::unique_ptr<SetupModel>> models;
    Prefs& prefs = shots.prefs();
    // The pages of the flow: a page this system offers nothing on is never shown.
    for (const SetupPages::Page page : SetupPages::pages(shots.store().index())) {
        const QString raw = SetupPages::rawValue(page);
        shots.shot(QStringLiteral("setup-") + raw, [&](QQmlEngine&) -> QQuickItem* {
            auto model = std::make_unique<SetupModel>(shots.store(), prefs);
            model->startAt(page);
            QQuickItem* item = made(component, {{QStringLiteral("setup"), QVariant::fromValue(model.get())}});
            if (item)
                models.push_back(std::move(model));
            return item;
        });
        for (const auto& model : models)
            model->stop();
        models.clear();
    }

    // The choices page with the keyboard on a switch, as Tab leaves it: its focus ring, beside the
    // dimmed switches of what this system lacks.
    shots.shot(
        QStringLiteral("setup-choices-focus"),
        [&](QQmlEngine&) -> QQuickItem* {
            auto model = std::make_unique<SetupModel>(shots.store(), prefs);
            model->startAt(SetupPages::Page::choices);
            QQuickItem* item = made(component, {{QStringLiteral("setup"), QVariant::fromValue(model.get())}});
            if (item)
                models.push_back(std::move(model));
            return item;
        },
        [](QQuickItem& view) {
            if (auto* toggle = view.findChild<QQuickItem*>(QStringLiteral("cleanLinks")))
                toggle->forceActiveFocus(Qt::TabFocusReason);
        });
    for (const auto& model : models)
        model->stop();
    models.clear();
}

}
