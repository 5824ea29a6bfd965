#pragma once

#include "BrowserData/Profile.h"
#include "Ranking/Index.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// The settings window's tabs and the rules around them, apart from any view: which tabs exist,
// where a step from the keyboard goes, and how tall the pane area may grow.
namespace SettingsTabs {

struct Tab {
    QString name;
    QString icon;   // an icon of Icon::paths
    bool operator==(const Tab&) const = default;
};

// Every tab, in the order of the tab bar.
const QList<Tab>& allTabs();
// A tab's name as the window shows it, in the user's language; the name itself stays the tab's
// key.
QString label(const QString& name);

// The profiles, in the index's order, that can take the browser extension: those of a browser it
// is offered for, Firefox containers left out. None without an index.
std::vector<ProfilePtr> extensionProfiles(const std::shared_ptr<const Index>& index);
// Where the extension is added in a profile: its store page, else the bundled add-on as a file
// link; nothing when neither exists.
std::optional<QString> extensionLink(const Profile& profile);

// The tabs shown: all but "Extension" unless a profile can take the extension or Safari's
// extension deserves an offer.
QList<Tab> tabs(const std::shared_ptr<const Index>& index);

// The tab a step (+1 or −1) leads to from current among names, wrapping at both ends; a current
// tab that is not among them counts as the first. Empty names give current back.
QString stepped(const QStringList& names, const QString& current, int step);

// The largest height of the pane area: the screen's visible height less 104, at least 360 (also
// when the height is not a number); 696 without a screen.
double cap(std::optional<double> visibleHeight);

}
