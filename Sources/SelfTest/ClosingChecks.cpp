/*
 * Closes the settings window and waits for its view to be destroyed, then reports the unnamed
 * controls gathered in a11y. After that it builds a separate window with the panel's content and
 * switches the colour mode while comparing pictures and palette values. The picture, the green and
 * the red taken before the first switch are the baseline for the later modes, so the checks depend
 * on their order. The preference is left at full colour.
 */
#include "Interface/Controls/Colours.h"
#include "Interface/Controls/Render.h"
#include "Interface/Panel/ContentView.h"
#include "Interface/Settings/SettingsWindow.h"
#include "SelfTest/Families.h"
#include "SelfTest/SelfTest.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <utility>

namespace SelfTest {

QString hex(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    if (!rgb.isValid())
        return QString();
    return QString::asprintf("%02x%02x%02x", int(rgb.redF() * 255), int(rgb.greenF() * 255), int(rgb.blueF() * 255));
}

QByteArray pixels(QQuickWindow& window) {
    // Frame after frame until the picture has kept still for 0.05 s, longer than an animation's
    // step: what a change started has run its course.
    QImage image;
    QElapsedTimer still;
    still.start();
    waitUntil(
        [&] {
            // The new picture replaces the old one, which is then compared with it. The first
            // frame differs from the null image, so the clock starts again there, and a failed
            // grab restarts it too.
            const QImage before = std::exchange(image, Render::grab(window, Appearance{}));
            if (image.isNull() || image != before)
                still.restart();
            return !image.isNull() && still.elapsed() >= 50;
        },
        3);
    // When the wait runs out, a window still moving gives its latest picture; only a null last
    // grab gives nothing.
    if (image.isNull())
        return QByteArray();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void closedFreesViewsCheck(QWindow& window, const QPointer<QQuickItem>& view) {
    // Delivered by the loop, as the desktop's close arrives: what the window lets go of then goes
    // on a later turn of the same loop; a view something still holds never does.
    QCoreApplication::postEvent(&window, new QCloseEvent);
    // The QPointer turns null by itself when the item is destroyed, so polling it is enough.
    waitUntil([&] { return view.isNull(); }, 3);
    check(QStringLiteral("settings closed frees its views"), !view && !window.isVisible(), [&] {
        QStringList left;
        if (view)
            left.append(QStringLiteral("its view is still there"));
        if (window.isVisible())
            left.append(QStringLiteral("the window still shows"));
        return left.join(QStringLiteral(", "));
    });
}

void closingChecks(Run& run, SettingsWindow& settings) {
    Prefs& prefs = *run.prefs;

    closedFreesViewsCheck(settings, settings.root());

    QStringList problems(a11y.begin(), a11y.end());
    problems.sort();
    check(QStringLiteral("VoiceOver: every control has a name"), problems.isEmpty(), [&] {
        QString detail;
        for (const QString& problem : problems)
            detail += QStringLiteral("\n        ") + problem;
        return detail;
    });

    // An open panel of its own, to see the colour modes redraw it.
    QQuickWindow window;
    window.setFlag(Qt::FramelessWindowHint);
    QQuickItem* content = ContentView::make(
        *run.engine, run.store, run.prefs, [] {}, [] {});
    // The item parent puts the content in the scene; the object parent makes the window's content
    // item delete it when the window goes out of scope.
    content->setParentItem(window.contentItem());
    content->setParent(window.contentItem());
    window.resize(QSize(int(content->implicitWidth()), int(content->implicitHeight())));
    park(window);

    // Both lambdas read the current mode at each call, so the same one gives the value before and
    // after a switch.
    const auto ok = [] { return hex(Colours::palette(Colours::mode()).ok.resolved(Appearance{})); };
    const auto bad = [] { return hex(Colours::palette(Colours::mode()).bad.resolved(Appearance{})); };
    const QString fullGreen = ok();
    const QString fullRed = bad();
    const QByteArray before = pixels(window);
    prefs.setColourMode(ColourMode::fewer);
    const QByteArray after = pixels(window);
    check(QStringLiteral("colours: fewer colours redraws the open panel"),
          !before.isEmpty() && !after.isEmpty() && before != after);
    // Tested as a difference from the full-colour values, not by hue.
    check(QStringLiteral("colours: fewer colours has no green or red"), ok() != fullGreen && bad() != fullRed);

    prefs.setColourMode(ColourMode::colourBlind);
    check(QStringLiteral("colours: colour-blind has no green or red"), ok() != fullGreen && bad() != fullRed,
          [&] { return QStringLiteral("ok ") + ok() + QStringLiteral(", bad ") + bad(); });
    check(QStringLiteral("colours: badges get icons"),
          Colours::toneIcon(u"signed in") && Colours::toneIcon(u"signed out") && Colours::toneIcon(u"guess"));

    prefs.setColourMode(ColourMode::full);
    // The picture in after is still the one with fewer colours, so a differing one shows that the
    // panel was drawn again.
    check(QStringLiteral("colours: full colour is back"),
          Colours::mode() == ColourMode::full && pixels(window) != after);
    window.close();
}

}
