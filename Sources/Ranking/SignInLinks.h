#pragma once

#include "BrowserData/Profile.h"

#include <QString>

#include <vector>

class Url;

// An authorization request: "client_id" with "redirect_uri" or "response_type" among the
// query item names.
bool isOAuthStart(const Url& url);

// A step of a sign-in that belongs in the profile just signing in: a sign-in word in the path
// or the query item names, and a one-time token of 20 or more characters in a query value, a
// path segment or the fragment. An authorization request carries no token and is not one.
bool looksLikeSignInLink(const QString& link);

// A link by which an app signs in: an authorization request or a device-code page.
bool isAppSignInLink(const QString& link);

struct RecentVisitor {
    ProfilePtr profile;
    double ago = 0;   // seconds from the profile's latest visit to the site until the call
};

// The profiles that visited site (a registrable domain, as siteOf gives it) in the last within
// seconds, most recent first, read now from the browsers' own history databases. A database
// that is missing or cannot be read leaves its profile out.
std::vector<RecentVisitor> recentVisitors(const std::vector<ProfilePtr>& profiles, const QString& site, double within);
