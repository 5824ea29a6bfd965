/*
 * Turns the facts about setup into the rows of its closing page. `rows` goes through them in a
 * fixed order, which is the order of the result, and adds a conditional row only where its step
 * applies. `status` builds the plain done or not-yet rows; the extension and page search rows are
 * put together in place because their wording differs. Nothing is kept between calls.
 */
#include "Interface/Setup/SetupSummary.h"

#include "Interface/Controls/Texts.h"
#include "Interface/Setup/SetupPages.h"

#include <QCoreApplication>

namespace SetupSummary {

namespace {

Row status(const QString& label, bool done, const QString& place) {
    if (done)
        return {label, QCoreApplication::translate("SetupSummary", "Done"), true};
    return {label, Texts::fill(QCoreApplication::translate("SetupSummary", "Not yet · %1"), {place}), false};
}

}

std::vector<Row> rows(const Facts& facts) {
    std::vector<Row> result;
    const QString general = QCoreApplication::translate("SetupSummary", "Settings › General");
    const QString links = QCoreApplication::translate("SetupSummary", "Settings › Links");
    result.push_back(
        status(QCoreApplication::translate("SetupSummary", "Read browser history"), facts.diskAccess, general));
    // This row only ever reports a block, so it is passed as not done and is absent otherwise.
    if (facts.safariBlocked)
        result.push_back(status(QCoreApplication::translate("SetupSummary", "Read Safari history"), false, general));
    result.push_back(status(QCoreApplication::translate("SetupSummary", "Default browser"), facts.isDefault, links));
    if (facts.hasChromium && facts.offers.scripting)
        result.push_back(status(QCoreApplication::translate("SetupSummary", "Control Chrome"), facts.mayScript, links));
    if (facts.offers.windowControl)
        result.push_back(status(QCoreApplication::translate("SetupSummary", "Accessibility"), facts.mayClick, links));
    // Without this guard an empty list would compare 0 with 0 below and claim the extension is in
    // every profile.
    if (!facts.extensionProfiles.empty()) {
        qsizetype added = 0;
        for (const ProfilePtr& profile : facts.extensionProfiles)
            added += facts.withExtension.contains(profile->key()) ? 1 : 0;
        const qsizetype all = qsizetype(facts.extensionProfiles.size());
        const QString label = Texts::fill(QCoreApplication::translate("SetupSummary", "%1 extension"),
                                          {SetupPages::extensionBrowsers(facts.extensionProfiles)});
        // When some lack it, translate fills %n and picks the plural form from all, then fill puts
        // added into %1: 2 of 3 gives "In 2 of 3 profiles", not ok.
        if (added == all)
            result.push_back({label, QCoreApplication::translate("SetupSummary", "In every profile"), true});
        else
            result.push_back(
                {label,
                 Texts::fill(QCoreApplication::translate("SetupSummary", "In %1 of %n profiles", nullptr, int(all)),
                             {QString::number(added)}),
                 false});
    }
    if (facts.offeredInSafari && facts.offers.safariExtension)
        result.push_back(status(QCoreApplication::translate("SetupSummary", "Safari extension"), facts.safariExtension,
                                QCoreApplication::translate("SetupSummary", "Settings › Extension")));
    // ok stays false even for "On", so this row has no check mark either way.
    result.push_back({QCoreApplication::translate("SetupSummary", "Search pages you visited"),
                      facts.pageSearch
                          ? QCoreApplication::translate("SetupSummary", "On")
                          : Texts::fill(QCoreApplication::translate("SetupSummary", "Off · %1"), {general}),
                      false});
    // The first row keeps divider false.
    for (size_t i = 1; i < result.size(); ++i)
        result[i].divider = true;
    return result;
}

}
