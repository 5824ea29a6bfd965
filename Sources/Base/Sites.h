#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringView>

#include <memory>
#include <mutex>
#include <optional>

class Url;

// A link's host, lower-cased: the encoded host as written, else the decoded one. Nothing when
// the text is no URL or has no host; an empty host gives "".
std::optional<QString> hostOf(QStringView link);
// The same for a link already parsed.
std::optional<QString> hostOf(const Url& url);

// A link the system handles: http or https with a non-empty host, or any file link.
bool isWebLink(QStringView link);

// A dotted name, as opposed to a single label, an IPv4 address or anything with a ":".
bool isPublic(QStringView host);

// A host's registrable site by the shared public suffix list.
QString siteOf(QStringView host);

// The site a host stands for: its registrable site when public, else the host itself (a single
// label, an address).
QString siteOfHost(QStringView host);

// The public suffix list: its rules, and a memo of every site computed, under one lock.
class Suffixes {
public:
    // The rules of a list's text: one rule per line, "//" comments and blank lines skipped.
    static Suffixes parse(QStringView text);
    // The rules of a list's bytes; no rules at all when they are not UTF-8.
    static Suffixes fromBytes(const QByteArray& bytes);

    // The process's list, from the cached download of the published list, built on first use.
    static Suffixes& shared();
    // Tests put a list of their own in its place (never downloading); nullptr goes back.
    static void setSharedForTesting(std::shared_ptr<Suffixes> list);

    // The registrable site: one label below the longest matching rule, the host itself for an
    // IP address, the last two labels when no rule matches.
    QString site(QStringView host) const;

    qsizetype ruleCount() const { return rules_.size(); }

    // Moving takes the rules and the memo; the lock is the new object's own.
    Suffixes(Suffixes&& other) noexcept;
    Suffixes(const Suffixes&) = delete;
    Suffixes& operator=(const Suffixes&) = delete;

private:
    explicit Suffixes(QSet<QString> rules) : rules_(std::move(rules)) {}

    QString compute(const QString& host) const;

    QSet<QString> rules_;   // never written after construction
    mutable std::mutex lock_;
    mutable QHash<QString, QString> memo_;
};
