/*
 * Prepares text for the views: fills numbered placeholders, splits shortcut labels into keys, and
 * turns styled runs into markup. The Texts functions do the work on plain types, and TextsObject
 * converts to and from the lists and maps QML uses. fill is built on runs, so both read a pattern
 * alike.
 */
#include "Interface/Controls/Texts.h"

#include "Base/Text.h"

#include <QVariantMap>

#include <algorithm>
#include <limits>

namespace Texts {

// Arguments are inserted as they are and not scanned again, so a "%1" inside one stays as text.
std::vector<Run> runs(QStringView pattern, const QStringList& arguments) {
    std::vector<Run> result;
    QString words;
    const auto digit = [&](qsizetype at) {
        return at < pattern.size() && pattern[at] >= u'0' && pattern[at] <= u'9' ? pattern[at].unicode() - u'0' : -1;
    };
    qsizetype at = 0;
    while (at < pattern.size()) {
        int number = -1;
        qsizetype length = 0;
        if (pattern[at] == u'%') {
            const int first = digit(at + 1);
            const int second = digit(at + 2);
            const int both = first * 10 + second;
            // Two digits are tried before one. "%12" is the twelfth argument when there are
            // twelve; with only two it is the first, followed by "2". "%01" is also the first.
            if (first >= 0 && second >= 0 && both >= 1 && both <= arguments.size()) {
                number = both;
                length = 3;
            } else if (first >= 1 && first <= arguments.size()) {
                number = first;
                length = 2;
            }
        }
        // A "%" that names no argument is kept as an ordinary character, so "%%" stays "%%".
        if (number < 0) {
            words += pattern[at++];
            continue;
        }
        // The words gathered so far go first, to keep the runs in reading order; exchange empties
        // them for the next stretch.
        if (!words.isEmpty())
            result.push_back({std::exchange(words, QString()), -1});
        result.push_back({arguments[number - 1], number - 1});
        at += length;
    }
    if (!words.isEmpty())
        result.push_back({words, -1});
    return result;
}

QString fill(QStringView pattern, const QStringList& arguments) {
    QString text;
    for (const Run& run : runs(pattern, arguments))
        text += run.text;
    return text;
}

// Narrows a count to int without wrapping: -5 gives 0, and 3000000000 gives 2147483647.
int numerus(qint64 count) {
    return int(std::clamp<qint64>(count, 0, std::numeric_limits<int>::max()));
}

QStringList keyParts(QStringView label) {
    QStringList parts;
    qsizetype at = 0;
    while (at < label.size()) {
        // A name runs to the next "+", but is never empty: a "+" first is the name.
        qsizetype end = label.indexOf(u'+', at + 1);
        if (end < 0)
            end = label.size();
        parts.append(label.mid(at, end - at).toString());
        // Steps over the separator. "Ctrl++" gives "Ctrl" and "+", while "Ctrl+" gives "Ctrl"
        // alone.
        at = end + 1;
    }
    return parts;
}

QString initial(QStringView name) {
    return Text::upper(Text::leftGraphemes(name, 1));
}

QString styled(const std::vector<StyledRun>& runs) {
    QString markup;
    for (const StyledRun& run : runs) {
        // Escaping must come before any tag is added, or the tags themselves would be escaped and
        // shown as text.
        QString text = run.text.toHtmlEscaped();
        text.replace(u'\n', QStringLiteral("<br>"));
        if (run.bold)
            text = QStringLiteral("<b>") + text + QStringLiteral("</b>");
        if (run.colour.isValid())
            text = QStringLiteral("<font color=\"") + run.colour.name(QColor::HexArgb) + QStringLiteral("\">") + text
                + QStringLiteral("</font>");
        markup += text;
    }
    return markup;
}

}

QString TextsObject::fill(const QString& pattern, const QStringList& arguments) const {
    return Texts::fill(pattern, arguments);
}

// Each map's argument is the zero-based index of its placeholder, or -1 for the pattern's own
// words.
QVariantList TextsObject::runs(const QString& pattern, const QStringList& arguments) const {
    QVariantList list;
    for (const Texts::Run& run : Texts::runs(pattern, arguments))
        list.append(QVariantMap{{QStringLiteral("text"), run.text}, {QStringLiteral("argument"), run.argument}});
    return list;
}

QStringList TextsObject::keyParts(const QString& label) const {
    return Texts::keyParts(label);
}

QString TextsObject::initial(const QString& name) const {
    return Texts::initial(name);
}

QString TextsObject::trimmedHorizontal(const QString& text) const {
    return Text::trimmedHorizontal(text);
}

QString TextsObject::styled(const QVariantList& runs) const {
    std::vector<Texts::StyledRun> list;
    for (const QVariant& each : runs) {
        const QVariantMap run = each.toMap();
        // Missing keys are allowed: without "bold" the run is plain, and without a usable "color"
        // the invalid QColor makes styled leave out the font tag.
        const QVariant colour = run.value(QStringLiteral("color"));
        list.push_back({run.value(QStringLiteral("text")).toString(), run.value(QStringLiteral("bold")).toBool(),
                        colour.canConvert<QColor>() ? colour.value<QColor>() : QColor()});
    }
    return Texts::styled(list);
}
