/*
 * Checks that icons are drawn from a name and a stroke width into a mask, kept for reuse, and
 * tinted afterwards to the colour asked for. The tests go from the cache key and the mask to the
 * tinted image and then to IconProvider, which reads all three values from one string. Names or
 * strings that can't be read must give a clear image of the usual size rather than a null one.
 */
#include "Interface/Controls/Icons.h"

#include <gtest/gtest.h>

namespace {

// How many pixels of an image are drawn at all.
int drawn(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

}

TEST(Icons, OneImagePerNameAndStroke) {
    // The stroke is written with one decimal, so 2 and 2.0 lead to the same key while 2.2 gets its
    // own.
    EXPECT_EQ(Icon::key("check", 2), "check/2.0");
    EXPECT_EQ(Icon::key("search", 1.6), "search/1.6");
    EXPECT_EQ(Icon::key("check", 2.2), "check/2.2");

    const QImage two = Icon::image("check", 2);
    // Equal cache keys mean that both images share the same data, which is stricter than equal
    // pixels: a second drawing of the same icon would fail here.
    EXPECT_EQ(Icon::image("check", 2.0).cacheKey(), two.cacheKey()) << "2 and 2.0 share one entry";
    EXPECT_NE(Icon::image("check", 2.2).cacheKey(), two.cacheKey());
    EXPECT_NE(Icon::image("check", 1.5), Icon::image("check", 2.6)) << "the stroke changes the drawing";
}

TEST(Icons, EveryNameOfTheSetDraws) {
    const char* names[] = {"search", "clip",          "clock", "turn",  "refresh",    "puzzle",  "globe",
                           "gear",   "gear-settings", "hand",  "slash", "x",          "arrow",   "check",
                           "minus",  "link",          "key",   "lock",  "hash",       "shield",  "more",
                           "pause",  "play",          "warn",  "undo",  "spin-track", "spin-arc"};
    for (const char* name : names) {
        const QImage image = Icon::image(name, 1.8);
        // The size in device-independent units; the image may hold more pixels on a dense screen.
        EXPECT_EQ(image.deviceIndependentSize(), QSizeF(24, 24)) << name;
        EXPECT_GT(drawn(image), 0) << name;
    }
    EXPECT_TRUE(
        Icon::svg("check", 2)
            .startsWith(
                R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24" fill="none" stroke="black" stroke-width="2.0" stroke-linecap="round" stroke-linejoin="round"><path)"));
}

TEST(Icons, AnUnknownNameGivesAClearImage) {
    // Names must match exactly: "Check" differs from "check" in case alone, and "gear settings"
    // has a space where the set has a hyphen.
    for (const char* name : {"Check", "gear settings", "", "nothing"}) {
        const QImage image = Icon::image(name, 2);
        EXPECT_FALSE(image.isNull()) << name;
        EXPECT_EQ(image.deviceIndependentSize(), QSizeF(24, 24)) << name;
        EXPECT_EQ(drawn(image), 0) << name;
    }
}

TEST(Icons, TheDotsOfMoreKeepTheirOwnStroke) {
    // Compares pixels, not cache keys: the two strokes may have separate entries but must look
    // alike.
    EXPECT_EQ(Icon::image("more", 1.5), Icon::image("more", 2.6));
    EXPECT_GT(drawn(Icon::image("more", 1.5)), 0);
}

TEST(Icons, OneMaskTintsToAnyColour) {
    const QImage mask = Icon::image("x", 2);
    // copy() makes a deep copy. A plain assignment would share the mask's data and couldn't serve
    // as a record of how it looked before tinting.
    const QImage copy = mask.copy();
    const QImage red = Icon::tinted("x", 2, QColor("#FF0000"), QSize(32, 32));
    const QImage grey = Icon::tinted("x", 2, QColor("#808080"), QSize(32, 32));
    ASSERT_EQ(red.size(), QSize(32, 32));
    // The colour must not change which pixels are drawn; the loop below relies on this when it
    // picks pixels by the red image's alpha and reads the grey one at the same place.
    EXPECT_EQ(drawn(red), drawn(grey));
    EXPECT_GT(drawn(red), 0);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            if (qAlpha(red.pixel(x, y)) < 255)
                continue;   // edges carry the colour premultiplied; the solid middle shows it plain
            EXPECT_EQ(QColor(red.pixel(x, y)), QColor("#FF0000"));
            EXPECT_EQ(QColor(grey.pixel(x, y)), QColor("#808080"));
        }
    }
    EXPECT_EQ(Icon::image("x", 2), copy) << "tinting leaves the mask as it was";
    // The centre of the cross is drawn in the stroke, its corner left clear.
    EXPECT_EQ(qAlpha(red.pixel(16, 16)), 255);
    EXPECT_EQ(qAlpha(red.pixel(1, 30)), 0);
}

TEST(Icons, TheProviderReadsNameStrokeAndColour) {
    IconProvider provider;
    QSize size;
    // The string is name, stroke and colour with slashes between. The colour comes without its #,
    // which would start the fragment in a URL.
    const QImage image = provider.requestImage("check/2/00ff00", &size, QSize(20, 20));
    EXPECT_EQ(size, QSize(20, 20));
    EXPECT_EQ(image, Icon::tinted("check", 2.0, QColor("#00FF00"), QSize(20, 20)));
    // Without a size, the icon's own; anything unreadable gives a clear image.
    EXPECT_EQ(provider.requestImage("check/2/00ff00", &size, QSize()).size(), QSize(24, 24));
    // Three ways to be unreadable: a stroke that is no number, a colour that is none, and parts
    // left out.
    EXPECT_EQ(drawn(provider.requestImage("check/two/00ff00", &size, QSize())), 0);
    EXPECT_EQ(drawn(provider.requestImage("check/2/nocolour", &size, QSize())), 0);
    EXPECT_EQ(drawn(provider.requestImage("check", &size, QSize())), 0);
}
