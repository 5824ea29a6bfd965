/*
 * Cuts titles, hosts and address paths into lower-case UTF-8 words, and recognises a
 * search-results page by comparing its query values with its title. piecesOf finds the path and
 * query by position, and the functions that take an address work from those ranges. pageWords is
 * the common word cutter: the address and host functions filter its output. squash makes the
 * run-together form used for the title comparison and hands non-ASCII text back to pageWords, so
 * both forms fold alike. No state is kept here between calls.
 */
#include "Ranking/PageWords.h"

#include "Base/Sites.h"
#include "Base/Text.h"
#include "Base/Url.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <string>

namespace {

// Measured after decoding and folding; a longer path word is dropped whole, not shortened.
constexpr qsizetype longestAddressWord = 24;   // bytes
constexpr qsizetype longestQueryPiece = 300;   // bytes

bool isAsciiWordByte(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

bool isAsciiCapital(char16_t c) {
    return c >= u'A' && c <= u'Z';
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    // Setting bit 0x20 turns A-F into a-f, so 'B' (0x42) becomes 'b' (0x62) and gives 11. The
    // caller must have checked the character with isHexDigit.
    return (c | 0x20) - 'a' + 10;
}

bool joinsWord(char32_t scalar) {
    const auto c = UChar32(scalar);
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Expects c to be 0x80 or above, since the shortest form written is two bytes; pageWords handles
// ASCII itself. U+00E9 becomes C3 A9: 0xC0 | 3, then 0x80 | 0x29.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
    }
    out += char(0x80 | (c & 0x3F));
}

// Where the path and the query lie in an address; empty ranges when absent.
struct Pieces {
    qsizetype pathStart = 0, pathEnd = 0, queryStart = 0, queryEnd = 0;
};

Pieces piecesOf(QStringView address) {
    Pieces pieces;
    const qsizetype n = address.size();
    const qsizetype slash = address.indexOf(u'/');
    if (slash < 0 || slash + 1 >= n || address[slash + 1] != u'/')
        return pieces;
    qsizetype i = slash + 2;
    while (i < n && address[i] != u'/' && address[i] != u'?' && address[i] != u'#')
        ++i;
    if (i < n && address[i] == u'/') {
        qsizetype end = i;
        while (end < n && address[end] != u'?' && address[end] != u'#')
            ++end;
        pieces.pathStart = i;
        pieces.pathEnd = end;
    }
    const qsizetype question = address.indexOf(u'?');
    const qsizetype hash = address.indexOf(u'#');
    // A question mark after the hash belongs to the fragment and starts no query.
    if (question >= 0 && (hash < 0 || question < hash)) {
        pieces.queryStart = question + 1;
        pieces.queryEnd = hash < 0 ? n : hash;
    }
    return pieces;
}

bool isTitleMark(char16_t c) {
    // A dash, a bar, a colon, a middle dot, an em dash, an en dash, a bullet.
    return c == u'-' || c == u'|' || c == u':' || c == 0x00B7 || c == 0x2014 || c == 0x2013 || c == 0x2022;
}

// The whole title and, when it has " - " style separators, each segment between them; a site's
// results page often titles itself "query - Site".
std::vector<QByteArray> titleCandidates(QStringView title) {
    std::vector<QByteArray> candidates{squash(title.toUtf8(), false)};
    qsizetype start = 0;
    bool separated = false;
    qsizetype i = 0;
    while (i + 2 < title.size()) {
        // The spaces on both sides are required, so "e-mail" stays in one segment.
        if (title[i] == u' ' && isTitleMark(title[i + 1].unicode()) && title[i + 2] == u' ') {
            candidates.push_back(squash(title.mid(start, i - start).toUtf8(), false));
            separated = true;
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    if (separated)
        candidates.push_back(squash(title.mid(start).toUtf8(), false));
    return candidates;
}

}

// ASCII letters are lowered as they are read; other word characters are collected as UTF-8, and
// the finished word is folded once as a whole. Any character that is neither a letter nor numeric
// ends the word. Order and duplicates are kept.
std::vector<QByteArray> pageWords(QStringView text) {
    std::vector<QByteArray> words;
    std::string word;
    bool wide = false;   // the word holds a non-ASCII character
    const auto end = [&] {
        if (word.empty())
            return;
        QByteArray bytes = wide ? Text::folded(QString::fromUtf8(word.data(), qsizetype(word.size()))).toUtf8()
                                : QByteArray(word.data(), qsizetype(word.size()));
        // A word of marks alone can fold away to nothing.
        if (!bytes.isEmpty())
            words.push_back(std::move(bytes));
        word.clear();
        wide = false;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            if (isAsciiWordByte(c))
                word += char(c);
            else if (isAsciiCapital(c))
                word += char(c + 0x20);
            else
                end();
            continue;
        }
        char32_t scalar = c;
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            scalar = QChar::surrogateToUcs4(c, text[i + 1].unicode());
            // Steps over the low half, which has been read as part of this character.
            ++i;
        } else if (QChar::isSurrogate(c)) {
            scalar = 0xFFFD;   // a lone half, read as UTF-8 would read it: a replacement character
        }
        if (joinsWord(scalar)) {
            appendUtf8(word, scalar);
            wide = true;
        } else {
            end();
        }
    }
    // Text that ends inside a word has no separator to close it.
    end();
    return words;
}

std::vector<QByteArray> addressWords(QStringView address) {
    const Pieces pieces = piecesOf(address);
    if (pieces.pathEnd == pieces.pathStart)
        return {};
    const QStringView path = address.mid(pieces.pathStart, pieces.pathEnd - pieces.pathStart);
    // Decoding comes before cutting, so "%20" separates words instead of leaving a "20" stuck to
    // the next one.
    auto words = path.contains(u'%') ? pageWords(decoded(path)) : pageWords(path);
    std::erase_if(words, [](const QByteArray& word) { return word.size() > longestAddressWord; });
    return words;
}

std::vector<QByteArray> hostWords(QStringView host) {
    const QString site = siteOf(host);
    QStringView name = host;
    if (const qsizetype dot = site.indexOf(u'.'); dot >= 0) {
        const QStringView suffix = QStringView(site).mid(dot + 1);
        // The size test keeps the index from going below zero, and the dot test makes sure the
        // suffix starts at a label boundary.
        if (name.size() > suffix.size() && name.endsWith(suffix) && name[name.size() - suffix.size() - 1] == u'.')
            name.chop(suffix.size() + 1);
    }
    auto words = pageWords(name);
    std::erase_if(words, [](const QByteArray& word) { return word == "www"; });
    return words;
}

// True when a query value begins with the title or one of its segments, both squashed. With
// "q=red+shoes" and the title "Red shoes - Site", the value is "redshoes" and the candidates are
// "redshoessite", "redshoes" and "site"; the second matches. As the value need only begin with the
// candidate, a title that cuts the query short still matches.
bool isSearchPage(QStringView address, QStringView title) {
    const Pieces pieces = piecesOf(address);
    if (pieces.queryEnd == pieces.queryStart)
        return false;
    const QByteArray query = address.mid(pieces.queryStart, pieces.queryEnd - pieces.queryStart).toUtf8();
    std::vector<QByteArray> values;
    qsizetype start = 0;
    while (start <= query.size()) {
        qsizetype stop = query.indexOf('&', start);
        if (stop < 0)
            stop = query.size();
        // The query is split while still encoded, so a "%26" inside a value does not end it.
        const QByteArrayView piece = QByteArrayView(query).sliced(start, stop - start);
        start = stop + 1;
        if (piece.isEmpty() || piece.size() > longestQueryPiece)
            continue;
        const qsizetype equals = piece.indexOf('=');
        if (equals < 0)
            continue;
        QByteArray value = squash(piece.sliced(equals + 1), true);
        // With shorter values left out, a one-byte candidate can never match below.
        if (value.size() >= 2)
            values.push_back(std::move(value));
    }
    if (values.empty())
        return false;
    for (const QByteArray& candidate : titleCandidates(title)) {
        if (candidate.isEmpty())
            continue;
        for (const QByteArray& value : values) {
            // Two letters begin too many values by chance; that short, only the whole value counts.
            if (value.startsWith(candidate) && (candidate.size() > 2 || candidate == value))
                return true;
        }
    }
    return false;
}

PathAndQuery pathAndQuery(QStringView address) {
    const Pieces pieces = piecesOf(address);
    return {address.mid(pieces.pathStart, pieces.pathEnd - pieces.pathStart).toString(),
            address.mid(pieces.queryStart, pieces.queryEnd - pieces.queryStart).toString()};
}

QString decoded(QStringView text) {
    if (!text.contains(u'%'))
        return text.toString();
    // Text that percentDecoded gives no result for is returned unchanged.
    return percentDecoded(text).value_or(text.toString());
}

// Keeps letters and digits, lowered, and drops the rest, spaces included. With encoded set,
// escapes are resolved first: "%41-b" gives "ab". A percent sign without two hex digits after it
// is dropped like other punctuation.
QByteArray squash(QByteArrayView bytes, bool encoded) {
    QByteArray out;
    out.reserve(bytes.size());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        auto byte = uchar(bytes[i]);
        if (encoded && byte == '%' && i + 2 < n && isHexDigit(bytes[i + 1]) && isHexDigit(bytes[i + 2])) {
            byte = uchar(hexValue(bytes[i + 1]) * 16 + hexValue(bytes[i + 2]));
            i += 2;
        }
        // The first non-ASCII byte, plain or decoded, abandons what was gathered and redoes the
        // whole input from its start, because folding needs whole characters rather than single
        // bytes.
        if (byte >= 0x80) {
            // Non-ASCII text folds the way page words do, so it is cut into words after all.
            const QString text = QString::fromUtf8(bytes);
            QByteArray joined;
            for (const QByteArray& word : pageWords(encoded ? decoded(text) : text))
                joined += word;
            return joined;
        }
        if (isAsciiWordByte(byte))
            out += char(byte);
        else if (isAsciiCapital(byte))
            out += char(byte + 0x20);
    }
    return out;
}
