#pragma once

#include "BrowserData/Profile.h"
#include "Interface/Setup/SetupPages.h"

#include <QSet>
#include <QString>

#include <vector>

// The rows of the setup's last page: what setup covered and, for each, whether it is done or
// where in the settings it can be done later. A step this system does not offer has no row.
namespace SetupSummary {

struct Facts {
    bool diskAccess = false;
    bool safariBlocked = false;
    bool isDefault = false;
    bool hasChromium = false;   // the index holds a Chromium-family browser, running or not
    bool mayScript = false;
    bool mayClick = false;
    std::vector<ProfilePtr> extensionProfiles;
    QSet<QString> withExtension;
    bool offeredInSafari = false;
    bool safariExtension = false;
    bool pageSearch = false;
    SetupPages::Offers offers;
};

struct Row {
    QString label;
    QString text;   // beside a check mark when ok, else in the secondary colour
    bool ok = false;
    bool divider = false;
};

std::vector<Row> rows(const Facts& facts);

}
