#pragma once

#include "Base/Http.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>

// Links on URL-shortener hosts, known from a published list of such hosts kept in the cache
// folder as "url-shorteners.txt". There is no built-in list: until one has been downloaded or
// read from the cache, no host is a short-link host.
namespace ShortLinks {

// The hosts of a short-link host list (one a line, "#" comments), lower-cased; nothing when
// the bytes are not UTF-8, hold fewer than 1000 valid hosts, or fewer than 90 % of their
// counted lines are valid hosts.
std::optional<QSet<QString>> parse(const QByteArray& bytes);

// Refreshes the list at most once per 6 hours per process, from a cached copy up to 7 days old
// or else the network. Blocks for the length of a download: call it off the main thread.
void refresh();

inline constexpr const char* cacheFileName = "url-shorteners.txt";

// Whether a list of short-link hosts is at hand (downloaded, or read from the cache). No network.
bool hasList();

// Where a short link leads, or why that could not be told.
struct Expansion {
    std::optional<QString> link;   // as expandShortLink gives it
    QString why;                   // without a link: the reason, as a user reads it
};

// expandShortLink, with the reason when there is no destination.
Expansion expand(const QString& link, double timeout, Http::Transport& transport = Http::network());

// Back to the start of the process: no list loaded, no refresh yet.
void forgetForTesting();

}

// Whether the link's host (case ignored, one leading "www." dropped) is on the list. No network.
bool isShortLink(const QString& link);

// Where a short link leads, as an absolute http or https link, or nothing. Redirects are followed
// only while they stay on short-link hosts, so the destination itself is never contacted; nothing
// is sent for a link that is not short. HEAD first, GET only when HEAD is answered 400 or more.
// Blocks for at most timeout seconds.
std::optional<QString> expandShortLink(const QString& link, double timeout,
                                       Http::Transport& transport = Http::network());
