#pragma once

#include "Base/Regex.h"
#include "DesktopApps/AppLink.h"
#include "DesktopApps/DesktopApp.h"
#include "DesktopApps/SiteAssociation.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <chrono>
#include <optional>

// The kind of a path segment, the first that holds: only ASCII digits; 8 or more hexadecimal
// digits with at least one decimal digit among them; only ASCII letters, "-" and "_"; anything.
ValueKind valueKindOf(QStringView segment);

// Learning app-link rules from pairs of a web link and the app link of the same page, and
// turning web links into app links with them. A web link's pieces are its lower-cased host, its
// percent-encoded path split at "/" without empty pieces, and its percent-encoded query items.
// Nothing here keeps state; every function may run on any thread.
//
// A rule never yields a file link, nor a web link to another site than the one converted: the
// scheme of a learned template is always its own text, and every app link built is checked.
namespace AppLinks {

// The app links a page's HTML names for itself, in page order without repeats: App Links and
// app-card meta tags ("al:…:url", "twitter:app:url:…") and ios-app or android-app link
// elements. Web and file links are left out. Every search runs under the deadline: a page that
// would take longer names nothing.
QStringList named(QStringView page, Deadline deadline);
// The same with the time one page may take.
QStringList named(QStringView page);
inline constexpr std::chrono::milliseconds pageLimit{250};

// A rule that turns links shaped like the page into app links shaped like the link, for the app,
// learned at now (seconds since 1970). Words, when given, are the literal path words the site's
// association entry fixes for the page; every other segment is then a variable. Nothing when
// the page is no web link with a host, the link is no app link (no scheme, or http, https or
// file), or the link copies nothing that varies between pages.
std::optional<AppLink> learn(QStringView page, QStringView link, const DesktopApp& app, double now,
                             const std::optional<QSet<QString>>& words);

// The text as template parts: every occurrence of the needle that stands as a whole token (no
// letter or number right before or after it) becomes the given parts, the rest stays text.
QList<LinkPart> split(QStringView text, QStringView needle, const QList<LinkPart>& parts);

// Further example pairs for a page of two segments, "/section/id", whose app link begins with
// the same "section/id": one per other single-word section "/word/*" the entry takes.
struct Sibling {
    QString page;
    QString link;
    bool operator==(const Sibling&) const = default;
};
QList<Sibling> siblings(QStringView page, QStringView link, const SiteApp& site);

// The list with the rule put in: in place of the rule of the same app, host, anyHost and path;
// else, with merge on, widening the first rule of the same template whose path differs only
// where the template copies the segment; else at the end.
QList<AppLink> adding(const AppLink& rule, const QList<AppLink>& list, bool merge);

// The rule that converts the web link and the app link it gives, or nothing. Rules with more
// literal words are tried first, rules of as many in their order in the list.
struct Found {
    AppLink rule;
    QString link;
};
std::optional<Found> link(QStringView url, const QList<AppLink>& rules);

// Stands for a query value the web link lacks while a template is filled; parsed links never
// hold it.
inline constexpr QChar missing = QChar(u'\0');

// The filled template without the query parameters that hold the marker; nothing when the
// marker stands anywhere else (scheme, host, path, fragment).
std::optional<QString> dropMissing(QStringView text);

}
