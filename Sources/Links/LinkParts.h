#pragma once

#include "Base/Url.h"

#include <QString>

#include <optional>
#include <vector>

// A parsed link split where link handling edits it: everything before the path exactly as
// written, then the path, query and fragment in their percent-encoded form. Put back together
// unchanged, it is the parsed link's own text.
struct LinkParts {
    QString head;   // scheme, "//", user info, host and port
    QString path;
    std::optional<QString> query;      // without its "?"
    std::optional<QString> fragment;   // without its "#"

    static LinkParts of(const Url& url);
    QString text() const;

    // Items put back into a query: "name=value", or just "name" for an item without a value,
    // joined by "&". The items are taken as they are (already percent-encoded).
    static QString joined(const std::vector<Url::QueryItem>& items);
};

// The exact byte tables the links we build are encoded with: every UTF-8 byte outside the
// table becomes "%" and two upper-case hex digits, so a link parsed back gives the same text.
// A path keeps the unreserved characters (A-Z a-z 0-9 - . _ ~) and ! $ & ' ( ) * + , ; = : @ /
QString encodedForPath(QStringView text);
// A query item's name or value keeps the unreserved characters and ! $ ' ( ) * , ; : @ / ?
// (the query's own "&", "=" and "+" are escaped).
QString encodedForQueryItem(QStringView text);
