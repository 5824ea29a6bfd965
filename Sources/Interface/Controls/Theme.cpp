/*
 * Answers the views' questions about colours, tones and line heights. The appearance is worked out
 * anew at each call, from the forced one if set, else from the display options and the application
 * palette. Theme objects enter one process-wide list when made and leave it when destroyed; a
 * palette change, a display options notice, force() or update() makes those listed emit changed(),
 * on which bindings read their colours again.
 */
#include "Interface/Controls/Theme.h"

#include "Interface/Controls/Fonts.h"
#include "Platform/DisplayOptions.h"

#include <QEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPalette>

namespace {

// What every Theme of the process follows: the forced appearance, and the announcements of a changed
// palette or changed display options.
class Shared : public QObject {
public:
    // Runs at the first call of shared(), so the application object must exist by then for palette
    // changes to be heard.
    Shared() {
        connect(&DisplayOptions::notifier(), &DisplayOptions::Notifier::changed, this, &Shared::announce);
        if (QCoreApplication* application = QCoreApplication::instance())
            application->installEventFilter(this);
    }

    // Walks the live list, so a slot on changed() must not create or destroy a Theme.
    void announce() {
        for (Theme* theme : std::as_const(themes))
            emit theme->changed();
    }

    std::optional<Appearance> forced;
    QList<Theme*> themes;

protected:
    // A filter on the application sees other objects' events too, hence the check on watched;
    // returning false lets the event go on to its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
            announce();
        return false;
    }
};

Shared& shared() {
    static Shared* one = new Shared;   // lives as long as the process, like the application's palette
    return *one;
}

}

Theme::Theme(QObject* parent) : QObject(parent) {
    shared().themes.append(this);
}

Theme::~Theme() {
    shared().themes.removeOne(this);
}

Appearance Theme::appearance() {
    if (shared().forced)
        return *shared().forced;
    // A stated style wins over the palette: dark = false stays light even with a window colour of
    // lightness 0.2, which counts as dark only where no style is stated.
    const DisplayOptions::Settings options = DisplayOptions::current();
    // The desktop's own style where it states one; else the palette, the way this Qt tells a
    // dark scheme.
    const bool dark = options.dark.value_or(QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5);
    return Appearance{dark, options.increaseContrast, options.reduceTransparency};
}

void Theme::force(std::optional<Appearance> appearance) {
    // Stored before the announcement, because bindings read appearance() again while changed() is
    // being emitted.
    shared().forced = appearance;
    shared().announce();
}

std::optional<Appearance> Theme::forcedAppearance() {
    return shared().forced;
}

void Theme::update() {
    shared().announce();
}

QString Theme::family() const {
    return Fonts::family();
}

QVariant Theme::tone(const QString& status) const {
    const std::optional<Colours::Dynamic> colour = Colours::tone(status, Colours::mode());
    return colour ? QVariant(colour->resolved(appearance())) : QVariant();
}

QString Theme::toneName(const QString& status) const {
    const std::optional<Colours::Tone> tone = Colours::toneOf(status);
    if (!tone)
        return QString();
    switch (*tone) {
    case Colours::Tone::ok:
        return QStringLiteral("ok");
    case Colours::Tone::bad:
        return QStringLiteral("bad");
    case Colours::Tone::warn:
        return QStringLiteral("warn");
    case Colours::Tone::info:
        break;
    }
    return QStringLiteral("info");
}

QString Theme::toneIcon(const QString& status) const {
    return Colours::toneIcon(status).value_or(QString());
}

QColor Theme::mix(const QColor& tint, double amount, const QColor& base) const {
    return Colours::mix(tint, amount, base);
}

QColor Theme::profileColour(const ProfileValue& profile) const {
    // The leading :: reaches the free function; the bare name would find this one-argument member
    // instead.
    return ::profileColour(profile.colour(), profile.relativeKey(), Colours::mode(), appearance());
}

QColor Theme::profileTint(const ProfileValue& profile, const QColor& fewer) const {
    return fewerColours() ? fewer : profileColour(profile);
}

QColor Theme::onProfileColour(const ProfileValue& profile, const QColor& fewer) const {
    return fewerColours() ? fewer : ::onProfileColour(profileColour(profile));
}

double Theme::naturalLineHeight(double size) const {
    // Every label asks as it is made; the font's metrics are worked out once per pixel size.
    static QHash<int, double> heights;   // main thread only, like the views
    // QFont needs a pixel size above 0: 12.6 is measured and cached as 13, 0.3 as 1.
    const int pixels = std::max(1, qRound(size));
    if (const auto known = heights.constFind(pixels); known != heights.constEnd())
        return *known;
    QFont font(Fonts::family());
    font.setPixelSize(pixels);
    const QFontMetricsF metrics(font);
    return heights.insert(pixels, metrics.ascent() + metrics.descent() + metrics.leading()).value();
}
