/*
 * Takes address text apart into components and gives them back as written, decoded, or joined
 * again. Parsing works from the outside in: scheme, then fragment and query cut from the tail,
 * then the authority with its user info, port and host, and the path from what is left. Each
 * component is checked or percent-encoded before it is stored, so the stored texts are plain ASCII
 * with well-formed escapes. The accessors decode only when asked, after splitting at separators,
 * and joining uses the stored text, never the decoded one.
 */
#include "Base/Url.h"

#include <QStringDecoder>
#include <QUrl>

#include <arpa/inet.h>

namespace {

bool isAlpha(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
// ASCII digits only, where QChar::isDigit() accepts other scripts' digits too; the port check
// relies on this before it calls toInt().
bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
bool isHex(char16_t c) {
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
bool isUnreserved(char16_t c) {
    return isAlpha(c) || isDigit(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~';
}
bool isSubDelim(char16_t c) {
    return QStringView(u"!$&'()*+,;=").contains(QChar(c));
}

enum class Part { userInfo, path, query, fragment };

// Separators that could end the component are left out, so they get encoded. An "@" inside user
// info becomes "%40", and the last "@" of the rebuilt text still marks where the host starts.
bool allowedIn(Part part, char16_t c) {
    if (isUnreserved(c) || isSubDelim(c) || c == u':')
        return true;
    switch (part) {
    case Part::userInfo:
        return false;
    case Part::path:
        return c == u'@' || c == u'/';
    case Part::query:
    case Part::fragment:
        return c == u'@' || c == u'/' || c == u'?';
    }
    return false;
}

// Needs two hex digits after the "%": "%4" at the end of the text is no escape, and the bounds
// test comes first so that neither index runs past the end.
bool isEscapeAt(QStringView text, qsizetype i) {
    return i + 2 < text.size() && text[i] == u'%' && isHex(text[i + 1].unicode()) && isHex(text[i + 2].unicode());
}

// Keeps what the component allows, escapes and all; anything else (a space, a non-ASCII
// letter, a stray "%") is percent-encoded as UTF-8, as a browser's address bar would.
QString encodeLeniently(QStringView text, Part part) {
    // Only the "%" of an escape needs the look ahead; its two hex digits are unreserved and are
    // kept by themselves. "a b%20%" therefore becomes "a%20b%20%25": the existing escape is not
    // encoded twice, the stray "%" is.
    const auto kept = [&](qsizetype i) {
        const char16_t c = text[i].unicode();
        return c == u'%' ? isEscapeAt(text, i) : (c < 0x80 && allowedIn(part, c));
    };
    qsizetype first = 0;
    while (first < text.size() && kept(first))
        ++first;
    // Nearly every link needs no escape here: one copy, not a character at a time.
    if (first == text.size())
        return text.toString();
    QString out;
    out.reserve(text.size() + 16);
    out.append(text.left(first));
    for (qsizetype i = first; i < text.size(); ++i) {
        if (kept(i)) {
            out.append(text[i]);
            continue;
        }
        // A whole code point, surrogate pairs included, becomes its UTF-8 escapes.
        const qsizetype length =
            (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
        // "é" gives the bytes C3 A9 and so "%C3%A9". The cast to quint8 matters where char is
        // signed: without it such bytes would be negative numbers.
        for (const char byte : text.mid(i, length).toUtf8())
            out += u'%' + QString::number(quint8(byte), 16).toUpper().rightJustified(2, u'0');
        i += length - 1;
    }
    return out;
}

bool isValidScheme(QStringView scheme) {
    if (scheme.isEmpty() || !isAlpha(scheme[0].unicode()))
        return false;
    for (QChar c : scheme) {
        const char16_t u = c.unicode();
        if (!(isAlpha(u) || isDigit(u) || u == u'+' || u == u'-' || u == u'.'))
            return false;
    }
    return true;
}

// inet_pton judges the text without its brackets; a character outside Latin-1 turns into "?" on
// the way and so fails.
bool isIPv6Literal(QStringView inside) {
    in6_addr address{};
    return inet_pton(AF_INET6, inside.toLatin1().constData(), &address) == 1;
}

// The host as it may stand in a URL: a bracketed IPv6 address, or a registered name of
// unreserved characters, sub-delimiters and escapes; a non-ASCII name becomes its IDNA form.
std::optional<QString> checkedHost(QStringView host) {
    if (host.startsWith(u'[')) {
        if (!host.endsWith(u']') || !isIPv6Literal(host.mid(1, host.size() - 2)))
            return std::nullopt;
        return host.toString();
    }
    bool ascii = true;
    for (qsizetype i = 0; i < host.size(); ++i) {
        const char16_t c = host[i].unicode();
        if (c >= 0x80) {
            ascii = false;
        } else if (c == u'%') {
            if (!isEscapeAt(host, i))
                return std::nullopt;
        } else if (!isUnreserved(c) && !isSubDelim(c)) {
            return std::nullopt;
        }
    }
    if (ascii)
        return host.toString();
    // Reached only with non-ASCII text whose ASCII characters have passed the loop. "Bücher.de"
    // becomes "xn--bcher-kva.de", lower-cased, while an all-ASCII name keeps its case.
    const auto ace = Url::punycode(host);
    if (!ace || ace->isEmpty())
        return std::nullopt;
    return ace;
}

// All or nothing: in "a%20%FF" the last byte is not UTF-8, so the whole text comes back as
// written, "%20" included.
QString decodedOrAsWritten(const QString& text) {
    return percentDecoded(text).value_or(text);
}

std::vector<Url::QueryItem> splitQuery(const QString& query) {
    std::vector<Url::QueryItem> items;
    // Splitting an empty string would give one empty piece, and so one item without a name.
    if (query.isEmpty())
        return items;
    for (const QString& piece : query.split(u'&')) {
        // "a=1&b&c=" gives a with "1", b with no value and c with an empty value; "x=y=z" gives x
        // with "y=z".
        const qsizetype equals = piece.indexOf(u'=');
        if (equals < 0)
            items.push_back({piece, std::nullopt});
        else
            items.push_back({piece.left(equals), piece.mid(equals + 1)});
    }
    return items;
}

}

std::optional<QString> percentDecoded(QStringView text) {
    if (!text.contains(u'%'))
        return text.toString();
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'%') {
            bytes += text.mid(i, 1).toUtf8();
            continue;
        }
        if (!isEscapeAt(text, i))
            return std::nullopt;
        bytes += char(text.mid(i + 1, 2).toUShort(nullptr, 16));
        // Skips the two digits, so text is decoded once: "%2541" gives "%41", not "A".
        i += 2;
    }
    // Stateless makes a sequence cut off at the end, such as a lone "%C3", an error instead of
    // bytes held back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion happens on assignment to a QString, as decode() returns a lazy result;
    // hasError() means something only after this line.
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

std::optional<QString> Url::punycode(QStringView host) {
    if (host.isEmpty())
        return std::nullopt;
    const QByteArray ace = QUrl::toAce(host.toString(), QUrl::AceProcessingOption::IgnoreIDNWhitelist);
    if (ace.isEmpty())
        return std::nullopt;
    return QString::fromLatin1(ace).toLower();
}

std::optional<Url> Url::parse(QStringView text) {
    if (text.isEmpty())
        return std::nullopt;
    // Control characters never belong in an address; a text holding one is not a link.
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return std::nullopt;
    }

    Url url;
    QStringView rest = text;

    // A ":" before any "/", "?" or "#" ends a scheme, which must then be a valid one: a text
    // like " https://x" or "a b:c" is no link at all, not a relative reference.
    qsizetype delimiter = 0;
    while (delimiter < rest.size() && !QStringView(u":/?#").contains(rest[delimiter]))
        ++delimiter;
    // "localhost:8080" therefore parses as scheme "localhost" with path "8080", without host or
    // port.
    if (delimiter < rest.size() && rest[delimiter] == u':') {
        const QStringView scheme = rest.left(delimiter);
        if (!isValidScheme(scheme))
            return std::nullopt;
        url.scheme_ = scheme.toString();
        rest = rest.mid(delimiter + 1);
    }

    // The fragment goes first, since it may hold "?": in "a#b?c" there is no query. Both go before
    // the authority is looked for, so a "/" inside them can't be taken for the start of the path.
    const qsizetype hash = rest.indexOf(u'#');
    if (hash >= 0) {
        url.fragment_ = encodeLeniently(rest.mid(hash + 1), Part::fragment);
        rest = rest.left(hash);
    }
    const qsizetype question = rest.indexOf(u'?');
    if (question >= 0) {
        url.query_ = encodeLeniently(rest.mid(question + 1), Part::query);
        rest = rest.left(question);
    }

    if (rest.startsWith(u"//")) {
        rest = rest.mid(2);
        const qsizetype slash = rest.indexOf(u'/');
        QStringView authority = slash >= 0 ? rest.left(slash) : rest;
        rest = slash >= 0 ? rest.mid(slash) : QStringView();
        url.authority_ = true;

        // The last "@" counts: "a@b@host" has the user info "a@b", stored as "a%40b", and the host
        // "host".
        const qsizetype at = authority.lastIndexOf(u'@');
        if (at >= 0) {
            url.userInfo_ = encodeLeniently(authority.left(at), Part::userInfo);
            authority = authority.mid(at + 1);
        }
        // The port follows the last ":" after any IPv6 brackets.
        const qsizetype bracket = authority.lastIndexOf(u']');
        const qsizetype colon = authority.lastIndexOf(u':');
        QStringView host = authority;
        // In "[::1]" the last ":" lies before the "]", so there is no port; in "[::1]:80" it lies
        // after. An unbracketed "a:b:80" leaves the host "a:b", which checkedHost refuses.
        if (colon >= 0 && colon > bracket) {
            const QStringView port = authority.mid(colon + 1);
            host = authority.left(colon);
            for (QChar c : port) {
                if (!isDigit(c.unicode()))
                    return std::nullopt;
            }
            if (!port.isEmpty()) {
                // Leading zeros are harmless; the value must be a real port.
                QStringView digits = port;
                while (digits.size() > 1 && digits.front() == u'0')
                    digits = digits.mid(1);
                // The length is tested first because toInt() returns 0 on overflow, which would
                // pass as a port. "00080" is cut to "80" and accepted.
                if (digits.size() > 5 || digits.toInt() > 65535)
                    return std::nullopt;
                url.port_ = digits.toInt();
            }
            // Kept beside the number so that toString() can restore "host:" and "host:00080",
            // which port_ alone can't tell from "host" and "host:80".
            url.portText_ = port.toString();
        }
        const auto checked = checkedHost(host);
        if (!checked)
            return std::nullopt;
        url.host_ = *checked;
    }

    url.path_ = encodeLeniently(rest, Part::path);
    // Without a scheme or authority, a first segment holding ":" would read as a scheme.
    if (!url.scheme_ && !url.authority_) {
        const qsizetype firstSlash = url.path_.indexOf(u'/');
        if (QStringView(url.path_).left(firstSlash < 0 ? url.path_.size() : firstSlash).contains(u':'))
            return std::nullopt;
    }
    return url;
}

std::optional<QString> Url::user() const {
    if (!userInfo_)
        return std::nullopt;
    // Split before decoding, so an escaped colon stays data: "a%3Ab:c" gives the user "a:b" and
    // the password "c".
    const qsizetype colon = userInfo_->indexOf(u':');
    return decodedOrAsWritten(colon < 0 ? *userInfo_ : userInfo_->left(colon));
}

std::optional<QString> Url::password() const {
    if (!userInfo_)
        return std::nullopt;
    const qsizetype colon = userInfo_->indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    return decodedOrAsWritten(userInfo_->mid(colon + 1));
}

std::optional<QString> Url::host() const {
    if (!authority_)
        return std::nullopt;
    return decodedOrAsWritten(host_);
}

std::optional<QString> Url::percentEncodedHost() const {
    if (!authority_)
        return std::nullopt;
    return host_;
}

QString Url::path() const {
    return decodedOrAsWritten(path_);
}

std::optional<std::vector<Url::QueryItem>> Url::percentEncodedQueryItems() const {
    if (!query_)
        return std::nullopt;
    return splitQuery(*query_);
}

std::optional<std::vector<Url::QueryItem>> Url::queryItems() const {
    auto items = percentEncodedQueryItems();
    if (!items)
        return std::nullopt;
    // Decoding after the split keeps "%26" and "%3D" from acting as separators: "a=1%262" is one
    // item with the value "1&2".
    for (auto& item : *items) {
        item.name = decodedOrAsWritten(item.name);
        if (item.value)
            item.value = decodedOrAsWritten(*item.value);
    }
    return items;
}

std::optional<QString> Url::fragment() const {
    if (!fragment_)
        return std::nullopt;
    return decodedOrAsWritten(*fragment_);
}

QString Url::toString() const {
    QString text;
    if (scheme_)
        text += *scheme_ + u':';
    if (authority_) {
        text += QStringLiteral("//");
        if (userInfo_)
            text += *userInfo_ + u'@';
        text += host_;
        if (portText_)
            text += u':' + *portText_;
    }
    text += path_;
    if (query_)
        text += u'?' + *query_;
    if (fragment_)
        text += u'#' + *fragment_;
    return text;
}
