/*
 * Reads and writes the application's own links, and finds the profile such a link names. `parse`
 * checks the scheme, takes the verb from the host or the path and hands the query to `parseOpen`
 * or builds the search or panel link itself; whatever does not fit gives no link. `open` builds
 * the links that `parseOpen` reads. `profileNamed` is a separate step: parsing keeps the profile
 * as text and does not check that it exists.
 */
#include "Links/BrevantoLink.h"

#include "Base/Sites.h"
#include "Base/Text.h"
#include "Base/Url.h"
#include "Links/LinkParts.h"

#include <QStringList>

#include <functional>

namespace {

// The value of the first item with that name (compared in lower case); an empty value counts
// as none, and a later item of the same name is not consulted.
std::optional<QString> itemValue(const std::vector<Url::QueryItem>& items, QStringView key) {
    for (const Url::QueryItem& item : items) {
        // Only the item's name is lowered, so key must be given in lower case.
        if (Text::lower(item.name) != key)
            continue;
        if (!item.value || item.value->isEmpty())
            return std::nullopt;
        return item.value;
    }
    return std::nullopt;
}

bool flag(const std::optional<QString>& text) {
    if (!text)
        return false;
    const QString lowered = Text::lower(*text);
    // Any other text, such as "on", counts as false, just like a missing value.
    return lowered == u"1" || lowered == u"true" || lowered == u"yes";
}

std::optional<BrevantoLink> parseOpen(const std::vector<Url::QueryItem>& items) {
    const bool privately = flag(itemValue(items, u"private"));
    const auto profile = itemValue(items, u"profile");
    QString address = Text::trimmed(itemValue(items, u"url").value_or(QString()));
    if (!address.isEmpty()) {
        if (!address.contains(u':'))
            address.prepend(QStringLiteral("https://"));
        // A file link is a web link to the router, never an address to open from outside.
        if (!isWebLink(address) || address.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
            return std::nullopt;
        return BrevantoLink{BrevantoLink::Open{address, profile, privately}};
    }
    // With neither address nor profile there is nothing to open, whatever the private flag says.
    if (!profile)
        return std::nullopt;
    return BrevantoLink{BrevantoLink::Open{std::nullopt, profile, privately}};
}

// The profiles whose property, lowered, equals the text.
template <typename Property>
std::vector<ProfilePtr> having(const std::vector<ProfilePtr>& profiles, Property property) {
    std::vector<ProfilePtr> hits;
    for (const ProfilePtr& profile : profiles) {
        if (profile && property(*profile))
            hits.push_back(profile);
    }
    return hits;
}

}

std::optional<BrevantoLink> BrevantoLink::parse(QStringView text) {
    const auto url = Url::parse(text);
    if (!url || !url->scheme() || Text::lower(*url->scheme()) != scheme)
        return std::nullopt;
    QString verb;
    if (const auto host = url->host())
        verb = *host;
    else {
        verb = url->path();
        while (verb.startsWith(u'/'))
            verb.remove(0, 1);
        while (verb.endsWith(u'/'))
            verb.chop(1);
    }
    verb = Text::lower(verb);
    // No query is the same as an empty one: open then gives no link, and search gives one with
    // empty text.
    const std::vector<Url::QueryItem> items = url->queryItems().value_or(std::vector<Url::QueryItem>());

    if (verb == u"open")
        return parseOpen(items);
    // An empty q counts as missing, so q=&query=cats searches for cats; if both have text, q wins.
    if (verb == u"search")
        return BrevantoLink{Search{itemValue(items, u"q").value_or(itemValue(items, u"query").value_or(QString()))}};
    // The bare scheme without a verb opens the panel.
    if (verb.isEmpty() || verb == u"panel")
        return BrevantoLink{Panel{}};
    return std::nullopt;
}

QString BrevantoLink::open(const std::optional<QString>& url, const ProfilePtr& profile, bool privately) {
    QStringList items;
    // Values are encoded because a raw & or # in an address would end the item early.
    if (url)
        items << QStringLiteral("url=") + encodedForQueryItem(*url);
    // The key is written, not the label, since profileNamed tries it first and exactly.
    if (profile)
        items << QStringLiteral("profile=") + encodedForQueryItem(profile->key());
    if (privately)
        items << QStringLiteral("private=1");
    QString link = scheme.toString() + QStringLiteral("://open");
    if (!items.isEmpty())
        link += u'?' + items.join(u'&');
    return link;
}

ProfilePtr profileNamed(QStringView name, const std::vector<ProfilePtr>& profiles) {
    const QString text = Text::trimmed(name);
    if (text.isEmpty())
        return nullptr;
    // A key must match in its exact case and wins over every other property, so a label that
    // happens to equal another profile's key cannot take its place.
    for (const ProfilePtr& profile : profiles) {
        if (profile && profile->key() == text)
            return profile;
    }

    const QString lowered = Text::lower(text);
    const auto is = [&](const QString& property) { return Text::lower(property) == lowered; };
    // The order is the precedence: one profile labelled "Home" is chosen even if two others have
    // the name "Home".
    const std::function<bool(const Profile&)> properties[] = {
        [&](const Profile& p) { return is(p.label()); },
        [&](const Profile& p) { return is(p.name()); },
        [&](const Profile& p) { return is(p.email()); },
    };
    for (const auto& property : properties) {
        const auto hits = having(profiles, property);
        if (hits.size() == 1)
            return hits.front();
        if (hits.size() > 1)
            return nullptr;   // ambiguous: later properties are not tried
    }

    // Reached only when no single property matched. The browser's name in front tells apart equal
    // names in different browsers: for a browser B, both "b work" and "B/Work" find its profile
    // Work. Several hits again give none.
    const auto hits = having(profiles, [&](const Profile& p) {
        const QString& browser = p.browser().name();
        return is(browser + u' ' + p.name()) || is(browser + u'/' + p.name());
    });
    return hits.size() == 1 ? hits.front() : nullptr;
}
