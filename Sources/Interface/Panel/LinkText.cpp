/*
 * Splits a link by scanning its own text, so the pieces joined again give back what followed the
 * scheme and "//". The URL parser only decides whether the link qualifies and how long its scheme
 * is.
 */
#include "Interface/Panel/LinkText.h"

#include "Base/Url.h"

namespace LinkText {

std::optional<Parts> parts(QStringView url) {
    const std::optional<Url> parsed = Url::parse(url);
    if (!parsed || !parsed->hasAuthority() || parsed->percentEncodedHost().value_or(QString()).isEmpty())
        return std::nullopt;
    // The parser keeps every component as written, so the text splits where it did.
    qsizetype at = parsed->scheme() ? parsed->scheme()->size() + 1 : 0;
    if (!url.mid(at).startsWith(u"//"))
        return std::nullopt;
    at += 2;
    qsizetype end = at;
    while (end < url.size() && url[end] != u'/' && url[end] != u'?' && url[end] != u'#')
        ++end;
    const QStringView authority = url.sliced(at, end - at);
    Parts parts;
    // The last "@" ends the user info: "a@b@c" gives "a@b@" and host "c". Without one the index is
    // -1, so first(0) is empty.
    const qsizetype atSign = authority.lastIndexOf(u'@');
    parts.userInfo = authority.first(atSign + 1).toString();
    const QStringView hostPort = authority.sliced(atSign + 1);
    // In "[::1]:80" the search starts at the bracket, past the address's own colons.
    const qsizetype bracket = hostPort.startsWith(u'[') ? hostPort.indexOf(u']') : -1;
    const qsizetype colon = hostPort.indexOf(u':', bracket < 0 ? 0 : bracket);
    parts.host = (colon < 0 ? hostPort : hostPort.first(colon)).toString();
    parts.port = colon < 0 ? QString() : hostPort.sliced(colon).toString();
    parts.rest = url.sliced(end).toString();
    if (parts.host.isEmpty())
        return std::nullopt;
    return parts;
}

}
