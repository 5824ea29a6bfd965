#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>

// The keys that the index and the rankers compare addresses and texts by.

// Lower-cased, keeping only letters, marks and digits of every script: "Café-Noir 2" →
// "cafénoir2".
QString norm(const QString& text);

// Whether the address is a search-results page for the text: some query item's value, normalised,
// begins with the normalised text.
bool isSearch(const QString& address, const QString& text);

// Scheme (as written), "://", the lower-cased host and any written port; the address itself when
// it has no scheme or host.
QString originString(const QString& address);

// The host followed by the first one to six lower-cased path pieces: "h/docs", "h/docs/api", ...
QStringList pathKeys(const QString& address, const QString& host);

// Separators in page titles: a dash, bar, dot, colon or bullet with white space on both sides.
const QRegularExpression& titleSeparators();

// A title split at its separators; a title without any of their marks is not matched at all.
QStringList titlePieces(const QString& title);
