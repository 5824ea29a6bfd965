/*
 * Unicode-aware text helpers for changing case, trimming, splitting into lines, counting and
 * cutting by grapheme, folding for loose matching, and ordering. They take views and return new
 * strings or numbers, so no result points into the caller's buffer. The functions work
 * independently, and the one thing kept between calls is the collator in localizedStandardCompare.
 */
#include "Text.h"

#include <QCollator>
#include <QLocale>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace Text {
namespace {

bool isLineBreak(char16_t c) {
    return c == u'\n' || c == 0x0B || c == 0x0C || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isHorizontalSpace(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

}

QString lower(QStringView text) {
    return text.toString().toLower();
}

QString upper(QStringView text) {
    return text.toString().toUpper();
}

QString trimmed(QStringView text) {
    // Qt's white space is exactly Unicode White_Space.
    return text.trimmed().toString();
}

QString trimmedHorizontal(QStringView text) {
    qsizetype start = 0, end = text.size();
    while (start < end && isHorizontalSpace(text[start]))
        ++start;
    while (end > start && isHorizontalSpace(text[end - 1]))
        --end;
    return text.mid(start, end - start).toString();
}

QStringList lines(QStringView text) {
    QStringList result;
    qsizetype start = 0;
    // Runs one step past the end so that the last line is added by the same code as the others.
    // Empty lines are dropped: "a\r\n\nb" gives "a" and "b".
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text[i].unicode()))
            continue;
        if (i > start)
            result.append(text.mid(start, i - start).toString());
        if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    return result;
}

qsizetype graphemeCount(QStringView text) {
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.toString());
    qsizetype count = 0;
    // The finder returns -1 once past the end, which stops the loop. An "e" followed by U+0301
    // counts as one.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString leftGraphemes(QStringView text, qsizetype count) {
    if (count <= 0 || text.isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.toString());
    qsizetype end = 0;
    for (qsizetype taken = 0; taken < count; ++taken) {
        const qsizetype next = finder.toNextBoundary();
        // With fewer graphemes than asked for, end stays at the last boundary and the whole text
        // is returned.
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end).toString();
}

// Decomposing first splits accents off their letters, so that "É" becomes "E" plus a mark, the
// mark is skipped and "e" remains.
QString folded(QStringView text) {
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        char32_t scalar = decomposed[i].unicode();
        qsizetype length = 1;
        if (decomposed[i].isHighSurrogate() && i + 1 < decomposed.size() && decomposed[i + 1].isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(decomposed[i], decomposed[i + 1]);
            length = 2;
        }
        const QStringView one = QStringView(decomposed).mid(i, length);
        // The loop adds one itself, so only the second half of a surrogate pair is skipped here.
        i += length - 1;
        if (QChar::category(scalar) == QChar::Mark_NonSpacing)
            continue;   // diacritics
        const auto tag = QChar::decompositionTag(scalar);
        if (tag == QChar::Wide || tag == QChar::Narrow)
            out += QChar::decomposition(scalar);   // full-width and half-width forms
        else
            out += one;
    }
    // Composing again rejoins what the first step split but the loop kept, such as Hangul
    // syllables.
    return out.toCaseFolded().normalized(QString::NormalizationForm_C);
}

int localizedStandardCompare(QStringView a, QStringView b) {
    // QCollator is not safe to share between threads; one per thread keeps it cheap.
    thread_local QCollator collator = [] {
        // The system locale is taken at a thread's first call and kept for that thread. Numeric
        // mode puts "file 9" before "file 10".
        QCollator made(QLocale::system());
        made.setNumericMode(true);
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return collator.compare(a, b);
}

int plainCompare(QStringView a, QStringView b) {
    // Normalizing both sides makes a composed "é" equal to "e" plus U+0301.
    const QString left = a.toString().normalized(QString::NormalizationForm_C);
    const QString right = b.toString().normalized(QString::NormalizationForm_C);
    // Comparing scalars, not UTF-16 units: a character beyond U+FFFF sorts after U+E000..U+FFFF.
    const auto l = left.toUcs4();
    const auto r = right.toUcs4();
    // Stops at the first difference or at the shorter end, so a prefix sorts first: "ab" before
    // "abc".
    const auto [li, ri] = std::mismatch(l.begin(), l.end(), r.begin(), r.end());
    if (li == l.end())
        return ri == r.end() ? 0 : -1;
    if (ri == r.end())
        return 1;
    return *li < *ri ? -1 : 1;
}

}
