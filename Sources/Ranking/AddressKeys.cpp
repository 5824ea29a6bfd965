/*
 * Reduces addresses, search texts and page titles to simpler forms that can be compared as plain
 * strings. norm() is the base for text: isSearch() applies it to both the wanted text and the
 * query values, so case, spaces and punctuation don't matter there. The address functions cut out
 * the origin or the leading path pieces, and titlePieces() splits with the pattern from
 * titleSeparators().
 */
#include "Ranking/AddressKeys.h"

#include "Base/Text.h"
#include "Base/Url.h"

#include <algorithm>

namespace {

// Marks count as well, so an accent stored as its own code point after its letter survives, as do
// vowel signs that are separate marks.
bool isAlphanumeric(char32_t scalar) {
    switch (QChar::category(scalar)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

}

QString norm(const QString& text) {
    // Most text is ASCII, where lower-casing and the letter-or-digit test are simple; the
    // Unicode path is taken only for text that needs it.
    QString kept;
    kept.reserve(text.size());
    for (const QChar unit : text) {
        const char16_t code = unit.unicode();
        if (code >= 0x80) {
            // The first non-ASCII unit starts the whole text over, so what was kept so far must go
            // or it would appear twice. For "A-é", the kept "a" is cleared and the full text gives
            // "aé". Working on UCS-4 keeps surrogate pairs together.
            kept.clear();
            for (char32_t scalar : Text::lower(text).toUcs4()) {
                if (isAlphanumeric(scalar))
                    kept.append(QString::fromUcs4(&scalar, 1));
            }
            return kept;
        }
        if (code >= u'A' && code <= u'Z')
            kept.append(QChar(char16_t(code + (u'a' - u'A'))));
        else if ((code >= u'a' && code <= u'z') || (code >= u'0' && code <= u'9'))
            kept.append(unit);
    }
    return kept;
}

bool isSearch(const QString& address, const QString& text) {
    const QString wanted = norm(text);
    // Every string starts with the empty one, so a text of punctuation alone would otherwise match
    // any address with a query item.
    if (wanted.isEmpty())
        return false;
    const auto url = Url::parse(address);
    const auto items = url ? url->queryItems() : std::nullopt;
    if (!items)
        return false;
    for (const Url::QueryItem& item : *items) {
        // A prefix is enough: "Foo bar" becomes "foobar", which matches a value of "foo bar baz".
        // An item without a value counts as empty and can't match.
        if (norm(item.value.value_or(QString())).startsWith(wanted))
            return true;
    }
    return false;
}

QString originString(const QString& address) {
    const auto url = Url::parse(address);
    if (!url || !url->scheme())
        return address;
    // The percent-encoded form of the host is preferred, and the other is used only when there is
    // none.
    const auto host = url->percentEncodedHost() ? url->percentEncodedHost() : url->host();
    if (!host)
        return address;
    QString origin = *url->scheme() + QStringLiteral("://") + Text::lower(*host);
    if (const auto port = url->port())
        origin += u':' + QString::number(*port);
    return origin;
}

QStringList pathKeys(const QString& address, const QString& host) {
    const qsizetype scheme = address.indexOf(QStringLiteral("://"));
    if (scheme < 0)
        return {};
    QStringView rest = QStringView(address).mid(scheme + 3);
    // Cutting at whichever of "?" and "#" comes first keeps slashes inside a query or fragment
    // from being taken for path pieces.
    const qsizetype end = [&] {
        qsizetype at = rest.size();
        for (QChar stop : {QChar(u'?'), QChar(u'#')}) {
            const qsizetype found = rest.indexOf(stop);
            if (found >= 0)
                at = std::min(at, found);
        }
        return at;
    }();
    rest = rest.left(end);
    const qsizetype slash = rest.indexOf(u'/');
    if (slash < 0)
        return {};
    QStringList keys;
    QString key = host;
    // Skipping empty parts means doubled and trailing slashes add no key.
    for (QStringView piece : rest.mid(slash).split(u'/', Qt::SkipEmptyParts)) {
        if (keys.size() == 6)
            break;
        key += u'/' + Text::lower(piece);
        keys.append(key);
    }
    return keys;
}

const QRegularExpression& titleSeparators() {
    // White space in every script, as in titles of any language.
    static const QRegularExpression pattern(QStringLiteral("\\s+[-|\u00B7\u2014\u2013:\u2022]\\s+"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

QStringList titlePieces(const QString& title) {
    static const QString marks = QStringLiteral("-|\u00B7\u2014\u2013:\u2022");
    // This spares most plain titles the regular expression. A title such as "well-known" passes on
    // to the split but stays whole, since its dash has no white space around it.
    if (std::none_of(title.begin(), title.end(), [](QChar unit) { return marks.contains(unit); }))
        return {title};
    return title.split(titleSeparators());
}
