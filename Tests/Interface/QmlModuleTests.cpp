/*
 * Loads the panel's frame from the QML module into a bare window and checks its drawn pixels and
 * its border colour. SetUp prepares the engine and collects its warnings before a test calls load,
 * and shown then exposes the window and grabs its picture. The first test also requires that
 * neither the engine nor Qt's log has anything to report.
 */
#include "Interface/QmlModule.h"
#include "Support/QtWarnings.h"

#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class QmlModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        QmlModule::prepare(engine);
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& errors) {
            for (const QQmlError& error : errors)
                warnings.append(error.toString());
        });
    }

    // One of the module's files, made into an item of a shown window.
    QQuickItem* load(const QString& file) {
        QQmlComponent component(&engine, QmlModule::url(file));
        auto* item = qobject_cast<QQuickItem*>(component.create());
        // A failure is recorded but null is still returned, so callers assert on the item before
        // using it.
        EXPECT_TRUE(item) << component.errorString().toStdString();
        if (item) {
            // The first parent owns the item and deletes it with the window; the second places it
            // in the scene so that it is drawn. One does not imply the other.
            item->setParent(window.contentItem());
            item->setParentItem(window.contentItem());
        }
        return item;
    }

    QImage shown() {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return window.grabWindow();
    }

    QtWarnings logged;
    QQmlEngine engine;
    QQuickWindow window;
    QStringList warnings;
};

}

TEST_F(QmlModuleTest, ThePanelFrameIsRoundedWithABorderInsideItsEdge) {
    // Offscreen grabs have no alpha: what the frame leaves clear shows the window's colour.
    const QColor behind("#FF00FF");
    window.setColor(behind);
    window.resize(200, 100);
    QQuickItem* frame = load(QStringLiteral("Panel/PanelFrame.qml"));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->property("radius").toReal(), 16);
    const QImage image = shown().convertToFormat(QImage::Format_ARGB32);
    // load sets no size, so the frame has taken the window's own.
    EXPECT_EQ(frame->size(), QSizeF(200, 100));
    const QColor border = frame->property("borderColour").value<QColor>();
    EXPECT_EQ(QColor(image.pixel(0, 0)), behind) << "the corner lies outside the rounded edge";
    EXPECT_EQ(QColor(image.pixel(100, 0)), border) << "the top edge's first line";
    EXPECT_EQ(QColor(image.pixel(0, 50)), border) << "the left edge's first line";
    EXPECT_EQ(QColor(image.pixel(100, 1)), behind) << "the border is one point wide";
    EXPECT_EQ(QColor(image.pixel(199, 50)), border) << "the right edge's last line";
    EXPECT_EQ(warnings, QStringList());
    EXPECT_EQ(QtWarnings::list(), QStringList());
}

TEST_F(QmlModuleTest, TheFramesBorderFollowsThePalette) {
    // The palette belongs to the whole process and must be put back for other tests. Once it has
    // changed, the checks are EXPECTs, which do not return early and skip the last line.
    const QPalette original = QGuiApplication::palette();
    QQuickItem* frame = load(QStringLiteral("Panel/PanelFrame.qml"));
    ASSERT_TRUE(frame);
    QPalette light = original;
    light.setColor(QPalette::Window, QColor("#F4F2EE"));
    QGuiApplication::setPalette(light);
    // The same item is read after each change without being loaded again, so its colour has to
    // follow the palette live.
    EXPECT_EQ(frame->property("borderColour").value<QColor>(), QColor("#E2DFD8"));

    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor("#1E1E24"));
    QGuiApplication::setPalette(dark);
    EXPECT_EQ(frame->property("borderColour").value<QColor>(), QColor("#36363E"));
    QGuiApplication::setPalette(original);
}
