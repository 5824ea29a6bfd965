/*
 * Turns a profile order into its stored text and its label, reads the text back, and sorts
 * profiles by an order. The sort works on a copy of the caller's list and takes one of two routes:
 * names through a locale-aware comparison, or a number worked out from each profile's usage,
 * largest first.
 */
#include "Ranking/ProfileOrder.h"

#include "Base/Text.h"
#include "Platform/Clock.h"

#include <algorithm>
#include <cmath>
#include <limits>

// A value already saved is matched against these strings, so changing one makes it unknown to
// profileOrderFromRaw.
QString rawValue(ProfileOrder order) {
    switch (order) {
    case ProfileOrder::smart:
        return QStringLiteral("smart");
    case ProfileOrder::mostUsed:
        return QStringLiteral("mostUsed");
    case ProfileOrder::lastUsed:
        return QStringLiteral("lastUsed");
    case ProfileOrder::openFirst:
        return QStringLiteral("openFirst");
    case ProfileOrder::alphabetical:
        return QStringLiteral("alphabetical");
    }
    return {};
}

// Searches through rawValue instead of a second table, so the two stay inverse; an order left out
// of allProfileOrders would never be found.
std::optional<ProfileOrder> profileOrderFromRaw(QStringView text) {
    for (ProfileOrder order : allProfileOrders) {
        if (text == rawValue(order))
            return order;
    }
    return std::nullopt;
}

QString label(ProfileOrder order) {
    switch (order) {
    case ProfileOrder::smart:
        return QStringLiteral("Smart: By Time of Day");
    case ProfileOrder::mostUsed:
        return QStringLiteral("Most Used");
    case ProfileOrder::lastUsed:
        return QStringLiteral("Last Used");
    case ProfileOrder::openFirst:
        return QStringLiteral("Open Profiles First");
    case ProfileOrder::alphabetical:
        return QStringLiteral("Alphabetical");
    }
    return {};
}

namespace {

// Puts every profile with open windows before every profile without, whatever their totals.
constexpr double openBonus = 1e12;

}

std::vector<ProfilePtr> ordered(const std::vector<ProfilePtr>& profiles, ProfileOrder by,
                                const std::unordered_map<ProfilePtr, Usage>& usage, const OpenMap& open,
                                std::optional<double> now, std::optional<double> offset) {
    std::vector<ProfilePtr> result = profiles;
    // Names need neither usage nor the clock, so this route ends before either is read.
    if (by == ProfileOrder::alphabetical) {
        std::stable_sort(result.begin(), result.end(), [](const ProfilePtr& a, const ProfilePtr& b) {
            return Text::localizedStandardCompare(a->name(), b->name()) < 0;
        });
        return result;
    }

    const double at = now ? *now : Clock::now();
    const double zone = offset ? *offset : Clock::zoneOffset(Clock::now());
    const Usage unused;
    const auto key = [&](const ProfilePtr& profile) {
        const auto found = usage.find(profile);
        const Usage& use = found == usage.end() ? unused : found->second;
        double value = 0;
        switch (by) {
        case ProfileOrder::smart:
            value = use.fit(at, zone);
            break;
        case ProfileOrder::mostUsed:
            value = use.total;
            break;
        case ProfileOrder::lastUsed:
            value = use.last;
            break;
        case ProfileOrder::openFirst:
            // Open with a total of 40 gives 1e12 + 40, closed with 900 gives 900; among open
            // profiles the total still decides.
            value = use.total + (open.count(profile) ? openBonus : 0);
            break;
        // Already returned above; the case only keeps the switch complete.
        case ProfileOrder::alphabetical:
            break;
        }
        // A NaN would break the sort's ordering; such a profile goes last.
        return std::isnan(value) ? -std::numeric_limits<double>::infinity() : value;
    };

    // Each key is computed once, so the comparison handles plain numbers and repeats no lookup or
    // fit.
    std::vector<std::pair<double, ProfilePtr>> keyed;
    keyed.reserve(result.size());
    for (const ProfilePtr& profile : result)
        keyed.emplace_back(key(profile), profile);
    // The strict comparison treats equal keys as ties, which the stable sort needs to keep their
    // order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        result[i] = std::move(keyed[i].second);
    return result;
}
