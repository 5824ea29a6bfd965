#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <vector>

// How page search cuts titles, addresses and hosts into words, and how it recognises a page that
// only shows the results of a search. Pure functions; any thread may call them at once.

// The words of a text as UTF-8 bytes, in text order, repeats included. ASCII letters and digits
// form words (capitals lowered); any other ASCII character ends one; a non-ASCII character joins
// the word when it is alphabetic or numeric and ends it otherwise. A word with a non-ASCII
// character is folded, so "Café" and "ＣＡＦＥ" both give "cafe".
std::vector<QByteArray> pageWords(QStringView text);

// The words of an address's path (never its query), percent-decoded; words longer than 24 bytes
// are dropped, as they are identifiers rather than anything a user would type.
std::vector<QByteArray> addressWords(QStringView address);

// The words of a host less its public suffix and any "www": "www.bbc.co.uk" gives "bbc".
std::vector<QByteArray> hostWords(QStringView host);

// A page whose title repeats what one of its query values searched for.
bool isSearchPage(QStringView address, QStringView title);

struct PathAndQuery {
    QString path;    // from the first "/" after the "//" up to "?", "#" or the end; "" when none
    QString query;   // after the first "?" up to "#" or the end; "" when none
};

// The raw path and query of an address; both empty unless its first "/" starts a "//" (which
// rules out mail links and the like).
PathAndQuery pathAndQuery(QStringView address);

// The text percent-decoded when it holds "%"; unchanged when the escapes are not valid UTF-8.
QString decoded(QStringView text);

// The bytes reduced to lower-case letters and digits, for comparing titles with query values:
// "Garden Roses+Care" gives "gardenrosescare". With encoded, "%XX" escapes are decoded first.
// Text with non-ASCII characters goes through pageWords, so it folds the same way words do.
QByteArray squash(QByteArrayView bytes, bool encoded);
