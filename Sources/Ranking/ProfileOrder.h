#pragma once

#include "BrowserData/Profile.h"
#include "Ranking/Usage.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <unordered_map>
#include <vector>

// The orders the profile list can be shown in. The preferences keep the raw value under
// "profileOrder"; a missing or unknown value reads as smart.
enum class ProfileOrder { smart, mostUsed, lastUsed, openFirst, alphabetical };

// Every order, as the pickers list them.
inline constexpr std::array<ProfileOrder, 5> allProfileOrders = {ProfileOrder::smart, ProfileOrder::mostUsed,
                                                                 ProfileOrder::lastUsed, ProfileOrder::openFirst,
                                                                 ProfileOrder::alphabetical};

QString rawValue(ProfileOrder order);                                // "smart", "mostUsed", ...
std::optional<ProfileOrder> profileOrderFromRaw(QStringView text);   // exactly the five, case-sensitive
QString label(ProfileOrder order);                                   // "Smart: By Time of Day", ...

// The same profiles, sorted by the order; ties keep their input order. A profile missing from
// usage counts as never used; only whether a profile is a key of open matters. now defaults to
// the current time, offset to the zone's offset from GMT at the current time.
std::vector<ProfilePtr> ordered(const std::vector<ProfilePtr>& profiles, ProfileOrder by,
                                const std::unordered_map<ProfilePtr, Usage>& usage, const OpenMap& open,
                                std::optional<double> now = {}, std::optional<double> offset = {});
