#include "Interface/Setup/SetupSummary.h"

#include "Interface/Setup/SetupPages.h"

namespace SetupSummary {

namespace {

Row status(const QString& label, bool done, const QString& place) {
    if (done)
        return {label, QStringLiteral("Done"), true};
    return {label, QStringLiteral("Not yet · %1").arg(place), false};
}

}

std::vector<Row> rows(const Facts& facts) {
    std::vector<Row> result;
    const QString general = QStringLiteral("Settings › General");
    const QString links = QStringLiteral("Settings › Links");
    result.push_back(status(QStringLiteral("Read browser history"), facts.diskAccess, general));
    if (facts.safariBlocked)
        result.push_back(status(QStringLiteral("Read Safari history"), false, general));
    result.push_back(status(QStringLiteral("Default browser"), facts.isDefault, links));
    if (facts.hasChromium && facts.offers.scripting)
        result.push_back(status(QStringLiteral("Control Chrome"), facts.mayScript, links));
    if (facts.offers.windowControl)
        result.push_back(status(QStringLiteral("Accessibility"), facts.mayClick, links));
    if (!facts.extensionProfiles.empty()) {
        qsizetype added = 0;
        for (const ProfilePtr& profile : facts.extensionProfiles)
            added += facts.withExtension.contains(profile->key()) ? 1 : 0;
        const qsizetype all = qsizetype(facts.extensionProfiles.size());
        const QString label = SetupPages::extensionBrowsers(facts.extensionProfiles) + QStringLiteral(" extension");
        if (added == all)
            result.push_back({label, QStringLiteral("In every profile"), true});
        else
            result.push_back({label, QStringLiteral("In %1 of %2 profiles").arg(added).arg(all), false});
    }
    if (facts.offeredInSafari && facts.offers.safariExtension)
        result.push_back(
            status(QStringLiteral("Safari extension"), facts.safariExtension, QStringLiteral("Settings › Extension")));
    result.push_back({QStringLiteral("Search pages you visited"),
                      facts.pageSearch ? QStringLiteral("On") : QStringLiteral("Off · ") + general, false});
    for (size_t i = 1; i < result.size(); ++i)
        result[i].divider = true;
    return result;
}

}
