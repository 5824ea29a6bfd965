#pragma once

#include "Base/Http.h"

#include <QString>

#include <functional>
#include <optional>

// The site of a link, or nothing when it has none; called from any thread.
using SiteOfLink = std::function<std::optional<QString>(const QString& link)>;

// The first address off the link's own site that the link leads to, as an absolute http or https
// link, or nothing: on-site redirects are followed (at most five), the first off-site target is
// taken from the redirect that names it and never fetched, and a 200 HTML answer is read (its first
// 16,384 bytes) for a meta refresh leading off the site. A sign-in link, or one whose query holds a
// long token, is never fetched: the request would use up a one-time token before the browser
// could. Blocks for at most timeout seconds.
std::optional<QString> resolveRedirect(const QString& link, double timeout, const SiteOfLink& site,
                                       Http::Transport& transport = Http::network());

// The absolute target of the first usable meta-refresh tag in html, resolved against base.
std::optional<QString> metaRefresh(const QString& html, const QString& base);

// A query value long and random-looking enough to be a one-time token.
bool carriesToken(const QString& link);
