#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// The code signature of an application bundle, read but not validated. Nothing is signed the
// macOS way here: every bundle reads as unsigned, so it has no team and claims no domains.
namespace CodeSigning {

// Keys of the signing information: the team identifier (text) and the entitlements (a
// dictionary, e.g. "com.apple.developer.associated-domains": a list of texts).
inline constexpr const char* teamKey = "team";
inline constexpr const char* entitlementsKey = "entitlements";

// The signing information of the bundle at this path; nothing when it is unsigned or its
// signature cannot be read.
std::optional<QVariantMap> information(const QString& bundlePath);

// Replaces the reader for this process; an empty function restores the system's.
void setForTesting(std::function<std::optional<QVariantMap>(const QString& bundlePath)> reader = {});

}
