#pragma once

#include "BrowserData/Facts.h"
#include "BrowserData/Profile.h"

#include <QHash>
#include <QString>

#include <vector>

// Safari's default profile ("Personal", in the home's Library/Safari) followed by the further
// profiles whose UUID-named folders under the data folder's "Profiles" hold a History.db.
std::vector<Browser::ProfileFields> safariProfiles(const Browser& browser);

// One Safari profile's history. Never fails; an unreadable History.db is noted.
FactsPtr loadSafari(const Profile& profile);

// The profile identifier Safari hands a web extension (upper-cased) → the external UUID of the
// Safari profile it belongs to; empty when nothing can be read.
QHash<QString, QString> safariExtensionProfiles(const Browser& browser);

// A UUID in its text form: 8-4-4-4-12 hexadecimal digits, either case.
bool isUuidText(QStringView text);
