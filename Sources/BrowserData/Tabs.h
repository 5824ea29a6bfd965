#pragma once

#include "BrowserData/Facts.h"
#include "BrowserData/TabPage.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The host of one browser's own new-tab page, whose tabs say nothing about the user's sites.
inline constexpr const char* newTabPageHost = "ntp.msn.com";

// Adds the pages of open and recently closed tabs to a profile's facts as visits, leaving out
// pages the history already holds, and notes when the history stopped long before the tabs.
void addTabs(Facts& facts, const QList<TabPage>& pages);

// The tabs of every Safari profile, from the data folder's SafariTabs.db: "Default" for the
// default profile, the profile's external UUID in upper case for the others.
QHash<QString, QList<TabPage>> safariTabs(const QString& dataFolder);

// Bytes from hexadecimal text, two digits a byte; nothing for empty, odd or non-hex text.
std::optional<QByteArray> dataFromHex(QStringView hex);
