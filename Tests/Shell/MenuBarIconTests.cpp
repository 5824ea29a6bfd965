/*
 * Checks the menu bar icon pixel by pixel. The first test pins down the shared mask image: its
 * sizes, its lack of colour, its solid and clear areas. The other two compare what drawn()
 * produces with that mask and with the appearance asked for. They read application palettes and
 * pixmaps, so a QGuiApplication must exist before they run.
 */
#include "Shell/MenuBarIcon.h"

#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

// Every pixel's alpha, and whether any colour channel is not 0.
struct Pixels {
    QList<int> alpha;
    bool coloured = false;
};

Pixels pixelsOf(const QPixmap& pixmap) {
    // A pixmap's own format depends on the platform. ARGB32 gives one known layout, with colour
    // not multiplied by alpha.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    Pixels out;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            out.alpha.append(qAlpha(pixel));
            // Alpha plays no part here, so colour left in a transparent pixel would count too.
            out.coloured = out.coloured || qRed(pixel) || qGreen(pixel) || qBlue(pixel);
        }
    }
    return out;
}

}

// The icon's size in points; the scale picks the representation.
const QSize points(19, 16);

TEST(MenuBarIcon, IsATemplateOfARepresentationForEachScale) {
    const QIcon& icon = MenuBarIcon::image();
    // Compares addresses: each call must hand back the same icon object, not an equal copy.
    EXPECT_EQ(&icon, &MenuBarIcon::image());
    EXPECT_TRUE(icon.isMask());
    EXPECT_EQ(icon.availableSizes(), QList<QSize>({QSize(19, 16), QSize(37, 32)}));
    for (const auto& [scale, pixels] : {std::pair{1, QSize(19, 16)}, std::pair{2, QSize(37, 32)}}) {
        // At scale 2 the request is for 38 by 32 pixels. The icon must answer with its 37 by 32
        // picture, not stretched to fit, and still marked with ratio 2.
        const QPixmap pixmap = icon.pixmap(points, scale);
        EXPECT_EQ(pixmap.size(), pixels) << "scale " << scale;
        EXPECT_EQ(pixmap.devicePixelRatio(), scale);
        const Pixels shape = pixelsOf(pixmap);
        EXPECT_FALSE(shape.coloured) << "scale " << scale;
        // Together with the next check this rules out both a blank picture and a filled rectangle.
        EXPECT_TRUE(std::any_of(shape.alpha.begin(), shape.alpha.end(), [](int a) { return a == 255; }));
        EXPECT_TRUE(std::any_of(shape.alpha.begin(), shape.alpha.end(), [](int a) { return a == 0; }));
    }
    EXPECT_EQ(MenuBarIcon::description, "Brevanto");
}

TEST(MenuBarIcon, IsDrawnInTheWindowTextColourAndFadedWhileRoutingIsOff) {
    const QColor text = QGuiApplication::palette().color(QPalette::WindowText);
    // drawn() is asked for the appearance the palette already has; with the other one, its colour
    // need not match the palette's window text.
    const bool paletteDark = QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
    const QImage shape = MenuBarIcon::image().pixmap(points, 2).toImage().convertToFormat(QImage::Format_ARGB32);
    for (const bool off : {false, true}) {
        const QIcon icon = MenuBarIcon::drawn(off, paletteDark);
        EXPECT_EQ(icon.availableSizes(), MenuBarIcon::image().availableSizes());
        const QImage drawn = icon.pixmap(points, 2).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(drawn.size(), shape.size());
        int solid = 0;
        for (int y = 0; y < shape.height(); ++y) {
            for (int x = 0; x < shape.width(); ++x) {
                const int alpha = qAlpha(shape.pixel(x, y));
                // Halving is done in whole numbers and drawing may round the other way: 255 / 2
                // gives 127, so 126 to 128 pass.
                EXPECT_NEAR(qAlpha(drawn.pixel(x, y)), off ? alpha / 2 : alpha, 1) << x << "," << y;
                if (alpha == 255) {
                    ++solid;
                    // QColor made from a QRgb ignores alpha, so a faded pixel is compared by
                    // colour alone.
                    EXPECT_EQ(QColor(drawn.pixel(x, y)).rgb(), text.rgb()) << x << "," << y;
                }
            }
        }
        // Without a solid pixel the colour check above would never have run.
        EXPECT_GT(solid, 0);
    }
}

// A dark desktop gets a light shape and a light one a dark shape, whatever the palette says.
TEST(MenuBarIcon, FollowsTheAppearanceTheWindowsFollow) {
    // Returns the first fully opaque pixel in row order, or an invalid colour if there is none,
    // which the assertion below catches before lightness is compared.
    const auto solidColour = [](bool dark) {
        const QImage drawn =
            MenuBarIcon::drawn(false, dark).pixmap(points, 2).toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                if (qAlpha(drawn.pixel(x, y)) == 255)
                    return QColor(drawn.pixel(x, y));
            }
        }
        return QColor();
    };
    const QColor dark = solidColour(true);
    const QColor light = solidColour(false);
    ASSERT_TRUE(dark.isValid() && light.isValid());
    EXPECT_NE(dark.rgb(), light.rgb());
    EXPECT_GT(dark.lightnessF(), 0.5);
    EXPECT_LT(light.lightnessF(), 0.5);
}
