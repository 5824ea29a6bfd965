/*
 * Turns links into hosts and hosts into registrable sites. siteOfHost sends dotted names through
 * siteOf to the shared Suffixes list, which tries its memo first and otherwise walks the host's
 * labels against the rules; single labels and addresses bypass the list. One lock guards the
 * pointer to the shared list and another, inside each list, its memo.
 */
#include "Base/Sites.h"

#include "Base/Download.h"
#include "Base/ListAddresses.h"
#include "Base/Text.h"
#include "Base/Url.h"

#include <QStringDecoder>

#include <arpa/inet.h>

std::optional<QString> hostOf(QStringView link) {
    const auto url = Url::parse(link);
    return url ? hostOf(*url) : std::nullopt;
}

std::optional<QString> hostOf(const Url& url) {
    if (const auto encoded = url.percentEncodedHost())
        return Text::lower(*encoded);
    if (const auto host = url.host())
        return Text::lower(*host);
    return std::nullopt;
}

bool isWebLink(QStringView link) {
    const auto url = Url::parse(link);
    if (!url || !url->scheme())
        return false;
    const QString scheme = Text::lower(*url->scheme());
    if (scheme == u"file")
        return true;
    if (scheme == u"http" || scheme == u"https")
        return !url->host().value_or(QString()).isEmpty();
    return false;
}

bool isPublic(QStringView host) {
    if (!host.contains(u'.'))
        return false;
    bool allNumbers = true;
    for (char32_t scalar : host.toString().remove(u'.').toUcs4()) {
        if (!QChar::isNumber(scalar)) {
            allNumbers = false;
            break;
        }
    }
    return !allNumbers && !host.contains(u':');
}

QString siteOf(QStringView host) {
    return Suffixes::shared().site(host);
}

QString siteOfHost(QStringView host) {
    return isPublic(host) ? siteOf(host) : host.toString();
}

namespace {

// A rule with non-ASCII letters also has to match hosts, which arrive in their IDNA form.
std::optional<QString> punycodeRule(const QString& rule) {
    QString name = rule;
    // The markers are no part of a host name and would spoil the conversion; the replace below
    // swaps only the name, so "*." or "!" stays in front.
    name.remove(QStringLiteral("*.")).remove(u'!');
    std::optional<QString> ascii;
    if (const auto url = Url::parse(QString(QStringLiteral("http://") + name));
        url && url->host() && *url->host() != name)
        ascii = *url->host();
    else if (const auto host = Url::punycode(name); host && *host != name)
        ascii = *host;
    if (!ascii)
        return std::nullopt;
    QString result = rule;
    return result.replace(name, *ascii);
}

bool isIPAddress(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    in_addr v4{};
    in6_addr v6{};
    return inet_pton(AF_INET, bytes.constData(), &v4) == 1 || inet_pton(AF_INET6, bytes.constData(), &v6) == 1;
}

// Guards sharedList. It is held through the first build too, so a second caller waits for that
// list instead of building its own.
std::mutex sharedLock;
std::shared_ptr<Suffixes> sharedList;

}

Suffixes Suffixes::parse(QStringView text) {
    QSet<QString> rules;
    for (const QString& line : Text::lines(text)) {
        const QString rule = Text::trimmedHorizontal(line);
        if (rule.isEmpty() || rule.startsWith(u"//"))
            continue;
        rules.insert(rule);
        bool ascii = true;
        for (QChar c : rule)
            ascii = ascii && c.unicode() < 0x80;
        if (!ascii) {
            if (const auto converted = punycodeRule(rule))
                rules.insert(*converted);
        }
    }
    return Suffixes(std::move(rules));
}

Suffixes Suffixes::fromBytes(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy proxy; storing it as a QString runs the conversion, which must
    // happen before hasError() is asked. Stateless makes a sequence cut off at the end an error as
    // well.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return Suffixes({});
    return parse(text);
}

Suffixes::Suffixes(Suffixes&& other) noexcept : rules_(std::move(other.rules_)) {
    std::lock_guard guard(other.lock_);
    memo_ = std::move(other.memo_);
}

Suffixes& Suffixes::shared() {
    std::lock_guard guard(sharedLock);
    if (!sharedList) {
        const auto bytes = cachedDownload(QStringLiteral("public_suffix_list.dat"),
                                          QString::fromLatin1(ListAddresses::publicSuffixes), 7);
        // Without bytes the list simply has no rules, and it is kept: names then get their last
        // two labels as site until the list is replaced.
        sharedList = std::make_shared<Suffixes>(fromBytes(bytes.value_or(QByteArray())));
    }
    return *sharedList;
}

void Suffixes::setSharedForTesting(std::shared_ptr<Suffixes> list) {
    std::lock_guard guard(sharedLock);
    sharedList = std::move(list);
}

QString Suffixes::site(QStringView host) const {
    const QString key = host.toString();
    std::lock_guard guard(lock_);
    if (const auto found = memo_.constFind(key); found != memo_.constEnd())
        return *found;
    const QString site = compute(key);
    memo_.insert(key, site);
    return site;
}

QString Suffixes::compute(const QString& host) const {
    QString h = Text::lower(host);
    qsizetype dots = 0;
    while (dots < h.size() && h[dots] == u'.')
        ++dots;
    h.remove(0, dots);

    const bool bracketed = h.startsWith(u'[') && h.endsWith(u']') && h.size() >= 2;
    if (isIPAddress(bracketed ? h.mid(1, h.size() - 2) : h))
        return h;

    const QStringList labels = h.split(u'.');
    const qsizetype n = labels.size();
    const auto lastLabels = [&](qsizetype count) { return labels.mid(n - count).join(u'.'); };
    // Candidates run from the whole host to its last label, so the longest matching rule wins. For
    // a.b.co.uk with the rule co.uk, the match comes at i = 2 of n = 4, and 4 - 2 + 1 = 3 labels
    // give b.co.uk.
    for (qsizetype i = 0; i < n; ++i) {
        const QString candidate = lastLabels(n - i);
        if (rules_.contains(u'!' + candidate))
            return candidate;
        // The cap at n covers a host that is itself a suffix: co.uk comes back as co.uk.
        if (rules_.contains(candidate) || rules_.contains(QStringLiteral("*.") + lastLabels(n - i - 1)))
            return lastLabels(std::min(n, n - i + 1));
    }
    return lastLabels(std::min<qsizetype>(n, 2));
}
