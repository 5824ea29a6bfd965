#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Text services the system relies on, each with one fixed meaning (no locale unless named).
namespace Text {

// Unicode default case mappings, the same in every locale.
QString lower(QStringView text);
QString upper(QStringView text);

// Trims white space and line breaks (Unicode White_Space: Zs, Zl, Zp, TAB..CR, NEL).
QString trimmed(QStringView text);
// Trims horizontal white space only (Zs and TAB), leaving line breaks in place.
QString trimmedHorizontal(QStringView text);

// Splits at every line break (LF, VT, FF, CR, NEL, LS, PS; CR LF is one break) and drops
// empty lines; lines are not trimmed.
QStringList lines(QStringView text);

// User-perceived characters (extended grapheme clusters), not UTF-16 units.
qsizetype graphemeCount(QStringView text);
// The first count user-perceived characters.
QString leftGraphemes(QStringView text, qsizetype count);

// Folded so that case, diacritics and width do not matter: "Café" and "ＣＡＦＥ" give "cafe".
QString folded(QStringView text);

// The user's locale's standard compare: case-insensitive, digit runs by their value, so
// "Profile 2" comes before "Profile 10". Negative, zero or positive.
int localizedStandardCompare(QStringView a, QStringView b);

// Plain text order: canonically normalised, then by Unicode scalar value; case-sensitive.
int plainCompare(QStringView a, QStringView b);
inline bool plainLess(QStringView a, QStringView b) {
    return plainCompare(a, b) < 0;
}

}
