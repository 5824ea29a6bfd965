/*
 * Text helpers that trim, split, cut, fold and order Unicode strings, each returning a new value
 * and leaving its input alone. Cutting and counting go by grapheme, so an accent stays with its
 * letter. Comparison comes in three strengths: folded strips case, accents and width,
 * localizedStandardCompare follows the user's locale, and plainCompare gives a fixed order by code
 * point. The only state kept between calls is one collator per thread.
 */
#include "Base/Text.h"

#include <QLocale>
#include <QTextBoundaryFinder>

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>

namespace Text {
namespace {

bool isLineBreak(char16_t c) {
    return c == u'\n' || c == 0x0B || c == 0x0C || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isHorizontalSpace(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Full case folding ("ß" → "ss"); Qt's own folding is the simple one.
QString fullCaseFold(const QString& text) {
    const auto* source = reinterpret_cast<const UChar*>(text.utf16());
    // Full folding can turn one UTF-16 unit into as many as three, hence the factor; the extra 4
    // keep the buffer from being empty for empty text. The surplus is cut off below.
    QString out(text.size() * 3 + 4, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strFoldCase(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), source,
                                         int32_t(text.size()), U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status))
        return text.toCaseFolded();
    out.truncate(length);
    return out;
}

struct CollatorClose {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};

// Case-insensitive, numeric collation in the user's locale (the root order under C/POSIX).
std::unique_ptr<UCollator, CollatorClose> makeStandardCollator() {
    const QLocale system = QLocale::system();
    const QByteArray name = system.language() == QLocale::C ? QByteArray() : system.name().toLatin1();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCollator, CollatorClose> collator(ucol_open(name.constData(), &status));
    if (U_FAILURE(status) || !collator) {
        status = U_ZERO_ERROR;
        collator.reset(ucol_open("", &status));
    }
    if (collator) {
        // Numeric collation puts "file9" before "file10". Secondary strength ignores case but
        // still tells "a" from "á".
        ucol_setAttribute(collator.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
        ucol_setStrength(collator.get(), UCOL_SECONDARY);
    }
    return collator;
}

}

// QString's case conversion does not follow the user's locale, so "I" becomes "i" under a Turkish
// one too; the host and scheme comparisons in Sites.cpp depend on that.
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
    // Runs one step past the end, so that a last line without a break is still added.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text[i].unicode()))
            continue;
        // Empty lines are dropped: "a\n\nb" gives two entries, so an index in the result is no
        // line number.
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
    // The end of the text counts as a boundary, and the call after it returns -1. For "e", a
    // combining acute and "x" the boundaries are 2 and 3, so the count is 2.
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
        // end moves only from boundary to boundary, so no cluster is split; when the text has
        // fewer than count, all of it is returned.
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end).toString();
}

QString folded(QStringView text) {
    // Decomposing first splits "é" into "e" and a combining mark, which the loop can then drop. A
    // full-width "Ｃ" followed by "afé" ends as "cafe", and "Straße" as "strasse".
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
        // Steps over the second half of a surrogate pair. This comes before the skip below, or a
        // dropped mark beyond U+FFFF would leave its low surrogate in the result.
        i += length - 1;
        if (QChar::category(scalar) == QChar::Mark_NonSpacing)
            continue;   // diacritics
        const auto tag = QChar::decompositionTag(scalar);
        if (tag == QChar::Wide || tag == QChar::Narrow)
            out += QChar::decomposition(scalar);   // full-width and half-width forms
        else
            out += one;
    }
    // Composing again rejoins what the decomposition split but the loop kept, such as Hangul
    // syllables.
    return fullCaseFold(out).normalized(QString::NormalizationForm_C);
}

// Names that differ only in case compare as 0, so a caller needing a strict order has to break
// ties itself. The locale is read when a thread first calls this; that thread does not notice a
// later change.
int localizedStandardCompare(QStringView a, QStringView b) {
    // A collator is not to be shared between threads; one per thread keeps it cheap.
    thread_local const auto collator = makeStandardCollator();
    if (!collator)
        return a.compare(b, Qt::CaseInsensitive);
    const UCollationResult result =
        ucol_strcoll(collator.get(), reinterpret_cast<const UChar*>(a.utf16()), int32_t(a.size()),
                     reinterpret_cast<const UChar*>(b.utf16()), int32_t(b.size()));
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

int plainCompare(QStringView a, QStringView b) {
    // Normalizing makes a composed "é" equal to "e" plus a combining mark.
    const QString left = a.toString().normalized(QString::NormalizationForm_C);
    const QString right = b.toString().normalized(QString::NormalizationForm_C);
    // Comparing scalars, not UTF-16 units: a character beyond U+FFFF sorts after U+E000..U+FFFF.
    const auto l = left.toUcs4();
    const auto r = right.toUcs4();
    // Stops at the first difference or at the shorter end; a text that is the beginning of the
    // other sorts first, "ab" before "abc".
    const auto [li, ri] = std::mismatch(l.begin(), l.end(), r.begin(), r.end());
    if (li == l.end())
        return ri == r.end() ? 0 : -1;
    if (ri == r.end())
        return 1;
    return *li < *ri ? -1 : 1;
}

}
