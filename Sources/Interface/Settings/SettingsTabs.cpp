/*
 * Decides from an index which settings tabs appear, and answers where a keyboard step lands, how
 * tall the panes may grow and where a profile gets the extension. One fixed table feeds this:
 * tabs() filters it, and label() translates its names, which double as keys. The index may be
 * null, and then no profile counts.
 */
#include "Interface/Settings/SettingsTabs.h"

#include "Bridge/BrowserExtension.h"

#include <QCoreApplication>
#include <QUrl>

#include <cmath>

namespace SettingsTabs {

const QList<Tab>& allTabs() {
    static const QList<Tab> all{
        {QStringLiteral(QT_TRANSLATE_NOOP("SettingsTabs", "General")), QStringLiteral("gear-settings")},
        {QStringLiteral(QT_TRANSLATE_NOOP("SettingsTabs", "Links")), QStringLiteral("link")},
        {QStringLiteral(QT_TRANSLATE_NOOP("SettingsTabs", "Extension")), QStringLiteral("puzzle")},
        {QStringLiteral(QT_TRANSLATE_NOOP("SettingsTabs", "Sites")), QStringLiteral("globe")},
        {QStringLiteral(QT_TRANSLATE_NOOP("SettingsTabs", "Privacy")), QStringLiteral("hand")}};
    return all;
}

QString label(const QString& name) {
    // The name is its own entry of the table above, marked where it is written.
    const QByteArray utf8 = name.toUtf8();
    // Points into utf8, which therefore has to outlive the translate call.
    const char* const entry = utf8.constData();
    return QCoreApplication::translate("SettingsTabs", entry);
}

std::vector<ProfilePtr> extensionProfiles(const std::shared_ptr<const Index>& index) {
    std::vector<ProfilePtr> result;
    if (!index)
        return result;
    for (const ProfilePtr& profile : index->profiles()) {
        if (!profile->container() && BrowserExtension::offered(profile->browser()))
            result.push_back(profile);
    }
    return result;
}

QList<Tab> tabs(const std::shared_ptr<const Index>& index) {
    // Safari is asked only when no profile qualifies; without an index it gets nullopt.
    const bool extension = !extensionProfiles(index).empty()
        || BrowserExtension::offeredInSafari(index ? std::optional(index->browsers()) : std::nullopt);
    QList<Tab> result;
    for (const Tab& tab : allTabs()) {
        if (extension || tab.name != QLatin1String("Extension"))
            result.append(tab);
    }
    return result;
}

QString stepped(const QStringList& names, const QString& current, int step) {
    const qsizetype count = names.size();
    if (count == 0)
        return current;
    const qsizetype at = std::max<qsizetype>(0, names.indexOf(current));
    // A remainder of a negative number is negative in C++, so count is added and the remainder
    // taken again: from the first of 5 tabs, −1 gives −1, then 4, the last.
    const qsizetype next = ((at + step) % count + count) % count;
    return names[next];
}

double cap(std::optional<double> visibleHeight) {
    if (!visibleHeight)
        return 696;
    const double result = *visibleHeight - 104;
    // A height of 900 gives 796; 400 gives 360, as 296 is too low. NaN compares false with 360,
    // hence its own test.
    return std::isnan(result) || result < 360 ? 360 : result;
}

std::optional<QString> extensionLink(const Profile& profile) {
    if (auto page = BrowserExtension::storeURL(profile))
        return page;
    if (const auto addOn = BrowserExtension::bundledFirefoxAddOn())
        return QUrl::fromLocalFile(*addOn).toString(QUrl::FullyEncoded);
    return std::nullopt;
}

}
