/*
 * Splits a parsed link into pieces that can be edited and joined again, and percent-encodes text
 * meant for them.
 */
#include "Links/LinkParts.h"

#include <QUrl>

LinkParts LinkParts::of(const Url& url) {
    LinkParts parts;
    parts.path = url.percentEncodedPath();
    parts.query = url.percentEncodedQuery();
    parts.fragment = url.percentEncodedFragment();
    // The rest is what the text holds before its path: Url gives no setters, and this keeps
    // user info and port text exactly as written.
    const QString whole = url.toString();
    const qsizetype tail = parts.path.size() + (parts.query ? parts.query->size() + 1 : 0)
        + (parts.fragment ? parts.fragment->size() + 1 : 0);
    parts.head = whole.left(whole.size() - tail);
    return parts;
}

QString LinkParts::text() const {
    QString text = head + path;
    // A present but empty query keeps its "?", while an absent one adds nothing.
    if (query)
        text += u'?' + *query;
    if (fragment)
        text += u'#' + *fragment;
    return text;
}

QString LinkParts::joined(const std::vector<Url::QueryItem>& items) {
    QString text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += u'&';
        text += items[i].name;
        if (items[i].value)
            text += u'=' + *items[i].value;
    }
    return text;
}

QString encodedForPath(QStringView text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text.toString(), "!$&'()*+,;=:@/"));
}

// For example, "a+b&c" becomes "a%2Bb%26c" here, while encodedForPath() leaves it as it is.
QString encodedForQueryItem(QStringView text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text.toString(), "!$'()*,;:@/?"));
}
