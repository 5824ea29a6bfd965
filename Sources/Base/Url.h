#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The one URL parser of the whole system. Components are kept as written (scheme case,
// percent-escapes) so that an address rebuilt from them is the text it was parsed from;
// the accepted grammar is RFC 3986 with a few lenient rules, written down in
// docs/ARCHITECTURE.md ("URL rules"), where every caller can check what parses.
class Url {
public:
    struct QueryItem {
        QString name;
        std::optional<QString> value;   // none for an item without "="
        bool operator==(const QueryItem&) const = default;
    };

    // Nothing when the text is no URL under the rules.
    static std::optional<Url> parse(QStringView text);

    // The host in its IDNA (punycode) ASCII form, lower-cased; nothing when it has none.
    static std::optional<QString> punycode(QStringView host);

    std::optional<QString> scheme() const { return scheme_; }   // as written
    bool hasAuthority() const { return authority_; }
    std::optional<QString> user() const;       // decoded
    std::optional<QString> password() const;   // decoded
    // The host: present (perhaps empty) whenever the URL has an authority ("//").
    // A non-ASCII name is held in its IDNA form; an IPv6 address keeps its brackets.
    std::optional<QString> host() const;                 // percent-decoded
    std::optional<QString> percentEncodedHost() const;   // as written
    std::optional<int> port() const { return port_; }    // only when written
    QString path() const;                                // percent-decoded
    const QString& percentEncodedPath() const { return path_; }
    std::optional<QString> percentEncodedQuery() const { return query_; }
    // Items split at "&", each at its first "="; an empty query has none. "+" stays "+".
    std::optional<std::vector<QueryItem>> queryItems() const;                 // decoded
    std::optional<std::vector<QueryItem>> percentEncodedQueryItems() const;   // as written
    std::optional<QString> fragment() const;                                  // percent-decoded
    std::optional<QString> percentEncodedFragment() const { return fragment_; }

    // The components put back together; the parsed text itself when it was valid as written.
    QString toString() const;

private:
    std::optional<QString> scheme_;
    bool authority_ = false;
    std::optional<QString> userInfo_;
    QString host_;
    std::optional<QString> portText_;
    std::optional<int> port_;
    QString path_;
    std::optional<QString> query_;
    std::optional<QString> fragment_;
};

// Decodes %XX escapes as UTF-8; nothing for a malformed escape or bytes that are not UTF-8.
std::optional<QString> percentDecoded(QStringView text);
