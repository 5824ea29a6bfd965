#pragma once

#include "Base/Http.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

// What a site's apple-app-site-association document says about one developer team: the paths
// its apps take and the apps themselves. Patterns use "*" (any run, "/" included) and "?" (one
// character); there is no escape.
struct SiteApp {
    QString host;          // the host whose document named the team, as the caller gave it
    QString team;          // the ten-character team identifier
    QStringList include;   // path patterns the team's apps take, in document order, no repeats
    QStringList exclude;   // path patterns they do not take, in document order, no repeats
    QStringList apps;      // the team's bundle identifiers, in document order, no repeats

    bool operator==(const SiteApp&) const = default;

    // Whether the team's apps take the path: an inclusion matches and no exclusion does. An
    // empty path counts as "/".
    bool takes(QStringView path) const;

    // The literal words (segments without a wildcard, holding a letter) of the inclusions that
    // match the path; nothing when the entry does not take the path or no such word exists.
    std::optional<QSet<QString>> words(QStringView path) const;

    // The inclusions to show, host first, "/*" shown as "/…" and any other "*" as "…"; a pattern
    // without a letter (like "/*") is left out.
    QStringList pages() const;

    // The stored form: "host", "team", "include", "exclude", "apps". Reading needs all but "apps"
    // (a missing one reads as empty); a record that does not decode throws DecodeError.
    QJsonObject encode() const;
    static SiteApp decode(const QJsonValue& value);

    // The stored list, one JSON array, taken whole or not at all when read.
    static QByteArray encodeList(const QList<SiteApp>& list);
    static std::optional<QList<SiteApp>> decodeList(const QByteArray& bytes);
};

namespace SiteAssociation {

// The entries of an association document for the host it came from, one per team, in ascending
// order of team; empty when the bytes are not such a document or name no usable app.
QList<SiteApp> parse(const QByteArray& data, const QString& host);

// Whether the pattern matches the whole text, character by character, case included.
bool glob(QStringView pattern, QStringView text);

// The texts without repeats, each kept where it first appears.
QStringList unique(const QStringList& texts);

// The largest document or page read: a document longer than this is refused, a page is cut here.
inline constexpr qint64 maxBytes = 524288;

// The two replaceable readers of the network. Callers read the current hook and call it off the
// main thread; the self-test assigns its own. Setting an empty function puts the network reader
// back. Both answer nothing while the simulated world is active.
using Fetch = std::function<std::optional<QByteArray>(const QString& host)>;
using Page = std::function<std::optional<QString>(const QString& address)>;

Fetch fetch();
void setFetch(Fetch hook);
Page page();
void setPage(Page hook);

// The network readers behind the hooks.
//
// The association document of the host: "https://HOST/.well-known/apple-app-site-association",
// else "https://HOST/apple-app-site-association". A path counts only when it answers 200 from
// that very host (a redirect is followed only to one of the two paths of the host, over https),
// within maxBytes, and with at least one usable entry; its bytes are the answer.
std::optional<QByteArray> fetchDocument(const QString& host, Http::Transport& transport = Http::network());

// The text of an https page (at most maxBytes of it, decoded as UTF-8), requested without its
// query and fragment; redirects are followed over https within the page's registrable site. An
// answer other than 200, or with a content type that is not HTML, gives nothing.
std::optional<QString> readPage(const QString& address, Http::Transport& transport = Http::network());

}
