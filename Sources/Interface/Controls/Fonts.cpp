/*
 * Registers the font files with Qt on first use and remembers the resulting family name.
 */
#include "Interface/Controls/Fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

namespace Fonts {

namespace {

const QString folder = QStringLiteral("/usr/share/fonts/opentype/inter/");
const QStringList faces = {QStringLiteral("Inter-Regular.otf"), QStringLiteral("Inter-Medium.otf"),
                           QStringLiteral("Inter-SemiBold.otf"), QStringLiteral("Inter-Bold.otf")};

QString load() {
    QString loaded;
    // Every face is registered even after a name is found, so that all weights are available; a
    // file that fails to load yields no families.
    for (const QString& face : faces) {
        const int id = QFontDatabase::addApplicationFont(folder + face);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (loaded.isEmpty() && !families.isEmpty())
            loaded = families.first();
    }
    return loaded.isEmpty() ? QGuiApplication::font().family() : loaded;
}

}

QString family() {
    // The fallback is remembered too, so the first call needs the QGuiApplication in place.
    static const QString name = load();
    return name;
}

}
