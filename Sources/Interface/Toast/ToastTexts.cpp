/*
 * Words the toast cards: the detail line, the undo button and its hints, and the app offer. The
 * functions of the namespace work on plain values and keep no state. `ToastTextsObject` makes them
 * callable from QML: it turns strings into enum values or flags, reads the browser from a profile
 * that may be null, and packs the results into lists and maps.
 */
#include "Interface/Toast/ToastTexts.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QTextBoundaryFinder>

namespace ToastTexts {

std::vector<Texts::StyledRun> detail(const QString& why, const QString& browserName, SourceKind source,
                                     const QString& appName) {
    // The fallback comes before the switch, so every case below can treat the reason as settled.
    const QString reason = why.isEmpty() ? browserName : why;
    const QString separator = QStringLiteral(" · ");
    switch (source) {
    case SourceKind::none:
        return {{reason, false, {}}};
    case SourceKind::copied:
        // The separator belongs to the plain run, so only the lead is bold: an empty why with a
        // browser named B gives bold "copied link", then " · B".
        return {{QCoreApplication::translate("ToastTexts", "copied link"), true, {}}, {separator + reason, false, {}}};
    case SourceKind::app:
        // The search is case-sensitive and also matches inside longer words. An empty appName
        // counts as contained, so no lead without a name appears.
        if (reason.contains(appName))
            return {{reason, false, {}}};
        return {{Texts::fill(QCoreApplication::translate("ToastTexts", "from %1"), {appName}), true, {}},
                {separator + reason, false, {}}};
    }
    // Reached only by a value outside the named kinds; it reads like none.
    return {{reason, false, {}}};
}

QString undoLabel(Family family) {
    if (family == Family::chromium)
        return QCoreApplication::translate("ToastTexts", "Undo");
    return QCoreApplication::translate("ToastTexts", "Other Profile");
}

QString undoKey() {
    // Built from the key itself rather than written out, so Qt supplies the platform's spelling.
    return QKeySequence(Qt::CTRL | Qt::Key_Z).toString(QKeySequence::NativeText);
}

QString undoHint() {
    return Texts::fill(QCoreApplication::translate("ToastTexts", "Or press %1 in the browser."), {undoKey()});
}

QString keyboardHint() {
    return QCoreApplication::translate("ToastTexts", "Press Super+N to reach its buttons.");
}

QString sentence(const QString& why) {
    if (why.isEmpty())
        return why;
    // Cut at a grapheme, not at a QChar, so a surrogate pair or a letter with combining marks is
    // upper-cased whole and never split.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, why);
    const qsizetype end = graphemes.toNextBoundary();
    // If no boundary is found, the whole text is taken as the first character.
    const qsizetype first = end > 0 ? end : why.size();
    // Upper-casing may lengthen the text, as "ß" becomes "SS"; the rest is therefore cut from why
    // by its old index.
    return why.first(first).toUpper() + why.mid(first);
}

Offer offer(bool opened, const QString& site, const QString& appName) {
    if (opened)
        return {Texts::fill(QCoreApplication::translate("ToastTexts", "Opened in %1"), {appName}),
                Texts::fill(QCoreApplication::translate(
                                "ToastTexts", "%1 says its app opens links like this one, so it went straight to %2."),
                            {site, appName}),
                QCoreApplication::translate("ToastTexts", "Use the browser instead")};
    return {
        Texts::fill(QCoreApplication::translate("ToastTexts", "%1 opened %2"), {site, appName}),
        QCoreApplication::translate("ToastTexts", "Its links can go straight to the app, without a browser tab first."),
        Texts::fill(QCoreApplication::translate("ToastTexts", "Open its links in %1"), {appName})};
}

}

QVariantList ToastTextsObject::detail(const ProfileValue& profile, const QString& why, const QString& source,
                                      const QString& appName) const {
    // Any other string, the empty one included, means no lead.
    const ToastTexts::SourceKind kind = source == u"app" ? ToastTexts::SourceKind::app
        : source == u"copied"                            ? ToastTexts::SourceKind::copied
                                                         : ToastTexts::SourceKind::none;
    // Without a profile the browser's name is empty, so the line is blank unless why has text.
    const QString browser = profile.profile() ? profile.profile()->browser().name() : QString();
    QVariantList runs;
    // Only the text and the bold flag cross over to QML; the run's third member is left behind.
    for (const Texts::StyledRun& run : ToastTexts::detail(why, browser, kind, appName))
        runs.append(QVariantMap{{QStringLiteral("text"), run.text}, {QStringLiteral("bold"), run.bold}});
    return runs;
}

QString ToastTextsObject::undoLabel(const ProfileValue& profile) const {
    // A missing profile is treated as Chromium, so the button reads "Undo".
    const Family family = profile.profile() ? profile.profile()->browser().family() : Family::chromium;
    return ToastTexts::undoLabel(family);
}

QVariantMap ToastTextsObject::offer(const QString& kind, const QString& site, const QString& appName) const {
    // Any kind but "opened" gives the texts of the offer, a misspelt one too.
    const ToastTexts::Offer texts = ToastTexts::offer(kind == u"opened", site, appName);
    return {{QStringLiteral("title"), texts.title},
            {QStringLiteral("line"), texts.line},
            {QStringLiteral("button"), texts.button}};
}
