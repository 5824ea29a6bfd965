#pragma once

#include "Interface/Controls/Colours.h"
#include "Interface/Controls/ProfileValue.h"

#include <QColor>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The colour set as the views see it: the QML singleton Theme. Its colours are those of the
// appearance in force and change with it: dark follows the desktop's style (the display options),
// else the application palette's window colour; high contrast and less transparency follow the
// display options, and the colour mode is Colours::mode(). Tests and snapshots force an appearance.
//
// Main thread only.
class Theme : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON

    Q_PROPERTY(QColor page READ page NOTIFY changed)
    Q_PROPERTY(QColor card READ card NOTIFY changed)
    Q_PROPERTY(QColor raised READ raised NOTIFY changed)
    Q_PROPERTY(QColor text READ text NOTIFY changed)
    Q_PROPERTY(QColor text2 READ text2 NOTIFY changed)
    Q_PROPERTY(QColor muted READ muted NOTIFY changed)
    Q_PROPERTY(QColor border READ border NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QColor accentBg READ accentBg NOTIFY changed)
    Q_PROPERTY(QColor onAccent READ onAccent NOTIFY changed)
    Q_PROPERTY(QColor panel READ panel NOTIFY changed)
    Q_PROPERTY(QColor panelSolid READ panelSolid NOTIFY changed)
    Q_PROPERTY(QColor rail READ rail NOTIFY changed)
    Q_PROPERTY(QColor toastFace READ toastFace NOTIFY changed)
    Q_PROPERTY(QColor greyTint READ greyTint NOTIFY changed)
    Q_PROPERTY(QColor greyAvatar READ greyAvatar NOTIFY changed)
    Q_PROPERTY(QColor ok READ ok NOTIFY changed)
    Q_PROPERTY(QColor bad READ bad NOTIFY changed)
    Q_PROPERTY(QColor info READ info NOTIFY changed)
    Q_PROPERTY(QColor warn READ warn NOTIFY changed)
    // "auto", "full", "colorBlind" or "fewer".
    Q_PROPERTY(QString mode READ mode NOTIFY changed)
    // Whether the fewer-colours mode is in force: profiles grey, blue marking what is picked.
    Q_PROPERTY(bool fewerColours READ fewerColours NOTIFY changed)
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(bool highContrast READ highContrast NOTIFY changed)
    Q_PROPERTY(bool reduceTransparency READ reduceTransparency NOTIFY changed)
    // The pinned font's family.
    Q_PROPERTY(QString family READ family CONSTANT)
    // The type scale: each style's pixel size and the line height that goes with it, one and a
    // half times the size (PlainLabel's `size` and `lineSpacing`).
    Q_PROPERTY(double captionSize READ captionSize CONSTANT)
    Q_PROPERTY(double captionLine READ captionLine CONSTANT)
    Q_PROPERTY(double footnoteSize READ footnoteSize CONSTANT)
    Q_PROPERTY(double footnoteLine READ footnoteLine CONSTANT)
    Q_PROPERTY(double bodySize READ bodySize CONSTANT)
    Q_PROPERTY(double bodyLine READ bodyLine CONSTANT)
    Q_PROPERTY(double calloutSize READ calloutSize CONSTANT)
    Q_PROPERTY(double calloutLine READ calloutLine CONSTANT)
    Q_PROPERTY(double subheadSize READ subheadSize CONSTANT)
    Q_PROPERTY(double subheadLine READ subheadLine CONSTANT)
    Q_PROPERTY(double headlineSize READ headlineSize CONSTANT)
    Q_PROPERTY(double headlineLine READ headlineLine CONSTANT)
    // The spacing scale, for spacing, margins and padding: `spaceN` is N steps of 2 px. A gap
    // off the scale (an icon's optical offset, a control drawn to a system size) stays a number
    // where it is used.
    Q_PROPERTY(int space1 READ space1 CONSTANT)
    Q_PROPERTY(int space2 READ space2 CONSTANT)
    Q_PROPERTY(int space3 READ space3 CONSTANT)
    Q_PROPERTY(int space4 READ space4 CONSTANT)
    Q_PROPERTY(int space5 READ space5 CONSTANT)
    Q_PROPERTY(int space6 READ space6 CONSTANT)
    Q_PROPERTY(int space8 READ space8 CONSTANT)
    Q_PROPERTY(int space10 READ space10 CONSTANT)
    Q_PROPERTY(int space12 READ space12 CONSTANT)
    Q_PROPERTY(int space14 READ space14 CONSTANT)
    // Corner radii, from small controls to the panel and the windows.
    Q_PROPERTY(int radiusXs READ radiusXs CONSTANT)
    Q_PROPERTY(int radiusS READ radiusS CONSTANT)
    Q_PROPERTY(int radiusM READ radiusM CONSTANT)
    Q_PROPERTY(int radiusL READ radiusL CONSTANT)
    Q_PROPERTY(int radiusXl READ radiusXl CONSTANT)

public:
    explicit Theme(QObject* parent = nullptr);
    ~Theme() override;

    // The appearance in force: the forced one, else the system's.
    static Appearance appearance();
    // Draws every view with this appearance (nothing: the system's again), at once.
    static void force(std::optional<Appearance> appearance);
    static std::optional<Appearance> forcedAppearance();
    // Reads the appearance and the colour mode again and rebinds every colour.
    static void update();

    QColor page() const { return Colours::page.resolved(appearance()); }
    QColor card() const { return Colours::card.resolved(appearance()); }
    QColor raised() const { return Colours::raised.resolved(appearance()); }
    QColor text() const { return Colours::text.resolved(appearance()); }
    QColor text2() const { return Colours::text2.resolved(appearance()); }
    QColor muted() const { return Colours::muted.resolved(appearance()); }
    QColor border() const { return Colours::border.resolved(appearance()); }
    QColor accent() const { return Colours::accent.resolved(appearance()); }
    QColor accentBg() const { return Colours::accentBg.resolved(appearance()); }
    QColor onAccent() const { return Colours::onAccent.resolved(appearance()); }
    QColor panel() const { return Colours::panel.resolved(appearance()); }
    QColor panelSolid() const { return Colours::panelSolid.resolved(appearance()); }
    QColor rail() const { return Colours::rail.resolved(appearance()); }
    QColor toastFace() const { return Colours::toastFace.resolved(appearance()); }
    QColor greyTint() const { return ::greyTint.resolved(appearance()); }
    QColor greyAvatar() const { return ::greyAvatar.resolved(appearance()); }
    QColor ok() const { return Colours::palette(Colours::mode()).ok.resolved(appearance()); }
    QColor bad() const { return Colours::palette(Colours::mode()).bad.resolved(appearance()); }
    QColor info() const { return Colours::palette(Colours::mode()).info.resolved(appearance()); }
    QColor warn() const { return Colours::palette(Colours::mode()).warn.resolved(appearance()); }
    QString mode() const { return rawValue(Colours::mode()); }
    bool fewerColours() const { return Colours::mode() == ColourMode::fewer; }
    bool dark() const { return appearance().dark; }
    bool highContrast() const { return appearance().highContrast; }
    bool reduceTransparency() const { return appearance().reduceTransparency; }
    QString family() const;
    static constexpr double captionSize() { return 11; }
    static constexpr double captionLine() { return 16.5; }
    static constexpr double footnoteSize() { return 12; }
    static constexpr double footnoteLine() { return 18; }
    static constexpr double bodySize() { return 13; }
    static constexpr double bodyLine() { return 19.5; }
    static constexpr double calloutSize() { return 14; }
    static constexpr double calloutLine() { return 21; }
    static constexpr double subheadSize() { return 15; }
    static constexpr double subheadLine() { return 22.5; }
    static constexpr double headlineSize() { return 16; }
    static constexpr double headlineLine() { return 24; }
    static constexpr int space1() { return 2; }
    static constexpr int space2() { return 4; }
    static constexpr int space3() { return 6; }
    static constexpr int space4() { return 8; }
    static constexpr int space5() { return 10; }
    static constexpr int space6() { return 12; }
    static constexpr int space8() { return 16; }
    static constexpr int space10() { return 20; }
    static constexpr int space12() { return 24; }
    static constexpr int space14() { return 28; }
    static constexpr int radiusXs() { return 4; }
    static constexpr int radiusS() { return 6; }
    static constexpr int radiusM() { return 8; }
    static constexpr int radiusL() { return 12; }
    static constexpr int radiusXl() { return 16; }

    // The status colour of a word, or undefined for the empty word.
    Q_INVOKABLE QVariant tone(const QString& status) const;
    // The tone of a status word by its name: "ok", "bad", "info", "warn", or "" for none.
    Q_INVOKABLE QString toneName(const QString& status) const;
    // The icon of a status word, or "".
    Q_INVOKABLE QString toneIcon(const QString& status) const;
    Q_INVOKABLE QColor mix(const QColor& tint, double amount, const QColor& base) const;
    // A profile's colour (greyTint in the fewer-colours mode).
    Q_INVOKABLE QColor profileColour(const ProfileValue& profile) const;
    // What a view tints with a profile's colour: that colour, or `fewer` in the fewer-colours
    // mode, where the view names the Theme colour that stands in for it (the accent, a grey).
    // Reading that Theme colour also keeps the binding following the theme.
    Q_INVOKABLE QColor profileTint(const ProfileValue& profile, const QColor& fewer) const;
    // The colour of text and glyphs on a profile's colour, or `fewer` in the fewer-colours mode,
    // as profileTint.
    Q_INVOKABLE QColor onProfileColour(const ProfileValue& profile, const QColor& fewer) const;
    // The regular pinned font's natural line height at a pixel size: ascent, descent and leading.
    Q_INVOKABLE double naturalLineHeight(double size) const;

signals:
    void changed();
};
