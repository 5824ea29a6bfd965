/*
 * Settles which IDs the extension goes by, whether a profile has it and which browsers it is
 * offered for. The IDs come from environment variables when they pass the checks here, otherwise
 * from built-in values, and has() looks for those same IDs in the profile's files, in a way that
 * depends on the browser family. Nothing is kept between calls, so a changed variable or file
 * shows at the next one. Versions are compared as text, piece by piece.
 */
#include "Bridge/BrowserExtension.h"

#include "Base/ReadFile.h"
#include "Platform/Bundle.h"

#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>

namespace BrowserExtension {
namespace {

// Chromium writes an extension ID as 32 letters, with a to p standing for the hexadecimal digits 0
// to f.
bool isChromiumID(const QString& id) {
    if (id.size() != 32)
        return false;
    for (const QChar c : id) {
        if (c < u'a' || c > u'p')
            return false;
    }
    return true;
}

// An e-mail-like name or a braced UUID, as add-on manifests declare them.
bool isFirefoxID(const QString& id) {
    if (id.isEmpty() || id.size() > 80)
        return false;
    for (const QChar c : id) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
            || QStringView(u"@.-_{}").contains(c);
        if (!ok)
            return false;
    }
    return true;
}

// A piece of a version: its digits without leading zeros, so that numbers of any length compare.
std::optional<QString> versionPiece(QStringView piece) {
    if (piece.isEmpty())
        return std::nullopt;
    for (const QChar c : piece) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    // Stops at the last digit, so "007" becomes "7" and "0" stays "0".
    while (piece.size() > 1 && piece.front() == u'0')
        piece = piece.mid(1);
    return piece.toString();
}

// One bad piece voids the whole version: "1..2" and "1.2b" both give nothing.
std::optional<QStringList> versionPieces(const QString& version) {
    QStringList pieces;
    for (const QStringView piece : QStringView(version).split(u'.')) {
        const auto number = versionPiece(piece);
        if (!number)
            return std::nullopt;
        pieces << *number;
    }
    return pieces;
}

// Relies on versionPiece having dropped leading zeros: the longer number is then the larger, so
// "9" comes before "10", and numbers of equal length compare digit by digit.
int compareNumbers(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

}

QStringList ids() {
    const QString given = QString::fromUtf8(qgetenv("BREVANTO_EXTENSION_IDS"));
    if (!given.isEmpty()) {
        const QStringList list = given.split(u',');
        // A single malformed entry, even one with a space after the comma, drops the whole list in
        // favour of the built-in IDs.
        if (std::all_of(list.begin(), list.end(), isChromiumID))
            return list;
    }
    return {QStringLiteral("bgjomlapdfkcehinbmgoalfkpdcjenhi"), storeID};
}

QString firefoxID() {
    const QString given = QString::fromUtf8(qgetenv("BREVANTO_FIREFOX_ID"));
    // An unset variable reads as empty, which isFirefoxID refuses, so the built-in ID applies.
    return isFirefoxID(given) ? given : QStringLiteral("brevanto@quorvel.com");
}

QString storeURL() {
    return QStringLiteral("https://chromewebstore.google.com/detail/") + storeID;
}

// Missing pieces count as zero: "1.2" is not older than "1.2.0", while "1.9" is older than "1.10".
// If either version can't be read, the answer is false.
bool olderVersion(const QString& a, const QString& b) {
    const auto left = versionPieces(a);
    const auto right = versionPieces(b);
    if (!left || !right)
        return false;
    const QString zero = QStringLiteral("0");
    for (qsizetype i = 0; i < std::max(left->size(), right->size()); ++i) {
        const int order = compareNumbers(left->value(i, zero), right->value(i, zero));
        if (order != 0)
            return order < 0;
    }
    return false;
}

std::optional<QString> storeURL(const Profile& profile) {
    if (profile.browser().family() != Family::chromium)
        return std::nullopt;
    return storeURL();
}

bool has(const Profile& profile) {
    switch (profile.browser().family()) {
    case Family::chromium:
        for (const QString& id : ids()) {
            // Chromium keeps an extension's local storage in a folder named after its ID; that
            // folder existing is the whole test, and whether the extension is enabled is not
            // looked at.
            if (QFileInfo::exists(profile.path() + QStringLiteral("/Local Extension Settings/") + id))
                return true;
        }
        return false;
    case Family::firefox: {
        const auto extensions = readJsonObject(profile.path() + QStringLiteral("/extensions.json"));
        if (!extensions)
            return false;
        const QString id = firefoxID();
        for (const QJsonValue& addon : extensions->value(QStringLiteral("addons")).toArray()) {
            const QJsonObject entry = addon.toObject();
            const QJsonValue active = entry.value(QStringLiteral("active"));
            // An add-on that is listed but disabled doesn't count, nor does an entry whose
            // "active" is missing or not a boolean.
            if (entry.value(QStringLiteral("id")).toString() == id && active.isBool() && active.toBool())
                return true;
        }
        return false;
    }
    case Family::safari:
        return false;
    }
    return false;
}

std::optional<QString> bundledFirefoxAddOn() {
    const auto bundle = Bundle::mainPath();
    if (!bundle)
        return std::nullopt;
    const QString file = *bundle + QStringLiteral("/Contents/Resources/Firefox add-on.xpi");
    return QFileInfo::exists(file) ? std::optional(file) : std::nullopt;
}

bool offered(const Browser& browser) {
    switch (browser.family()) {
    case Family::chromium:
        return true;
    case Family::firefox:
        return bundledFirefoxAddOn().has_value();
    case Family::safari:
        return false;
    }
    return false;
}

bool offeredInSafari(const std::optional<std::vector<BrowserPtr>>& browsers) {
    if (!browsers)
        return false;
    return std::any_of(browsers->begin(), browsers->end(), [](const BrowserPtr& browser) {
        // A Safari with a single profile doesn't count; it takes at least two.
        return browser->family() == Family::safari && browser->profiles().size() > 1;
    });
}

ProfilePtr container(std::optional<qint64> number, const ProfilePtr& profile, const std::vector<ProfilePtr>& profiles) {
    if (!number || !profile || profile->browser().family() != Family::firefox)
        return profile;
    for (const ProfilePtr& each : profiles) {
        // Browsers are compared by address, so the list must hold profiles of the very same
        // Browser object. The path must match too, since the same container number can occur in
        // several profiles; with no match the given profile is returned unchanged.
        if (&each->browser() == &profile->browser() && each->path() == profile->path() && each->container() == number)
            return each;
    }
    return profile;
}

}
