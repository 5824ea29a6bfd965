#pragma once

#include "BrowserData/Profile.h"
#include "DesktopApps/AppLink.h"
#include "DesktopApps/Claims.h"
#include "Links/BrowserTabs.h"
#include "Store/Store.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

// The texts and rows of the Links and Extension tabs, worked out from plain values; nothing here
// keeps state.
namespace LinksRows {

// One desktop app of the "Desktop apps" group.
struct DesktopRow {
    QString id;                // the app's bundle identifier
    QString name;              // its display name
    QStringList shapes;        // shapes of the app links learned for it, ascending, duplicates kept
    QStringList allowedFrom;   // hosts the browser opens its links from without asking, ascending
    QStringList claimed;       // domains it claims, without "*.", each once, ascending
    QStringList pages;         // page patterns sites' documents give it, in the order found
    bool exact = false;        // some site's entry names this app itself

    bool operator==(const DesktopRow&) const = default;
};

// What the desktop rows are made of.
struct DesktopInputs {
    QList<AppLink> appLinks;
    QHash<QString, QSet<QString>> appsAllowed;   // app link scheme -> hosts
    std::vector<DesktopApps::Claim> claims;
    QList<Store::Verified> verified;
};

// The rows from learned links (apps still installed), verified entries, claims and allowed
// schemes, in that order, then sorted by name as the user's locale orders text.
std::vector<DesktopRow> desktopRows(const DesktopInputs& inputs);

// "a", "a and b", "a and b (and 1 more)"; empty for none.
QString listed(const QStringList& items);

// The description of a row that has shapes, claimed domains or pages.
QString desc(const DesktopRow& row);

// "Your browser opens it from …": the description of a row known only through allowed hosts.
QString allowedDesc(const DesktopRow& row);

// Whether Brevanto may drive every running browser of the Chromium family, and whether one of
// them was refused.
struct Control {
    bool mayRaise = false;
    bool denied = false;
};
Control control(const QList<Opener::ScriptPermission>& permissions);

// The browsers that take the extension, for the Extension tab's first description.
QString extensionBrowsers(const std::vector<ProfilePtr>& extensionProfiles, bool safariProfiles);

// The note of the "The extension" group, from the profiles that lack it.
QString extensionNote(const std::vector<ProfilePtr>& missing);

}
