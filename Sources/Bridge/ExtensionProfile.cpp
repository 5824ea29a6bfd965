/*
 * Finds the browser profile an extension runs in by looking for its identifier in the profiles'
 * files. profile() chooses between two searches, one through Firefox preferences and one through
 * Chromium extension storage; both check the identifier's form first and leave the byte search to
 * fileContains(). safariProfile() compares profile ids instead and turns to the mapping from
 * safariExtensionProfiles() only when none fits. Nothing is remembered between calls.
 */
#include "Bridge/ExtensionProfile.h"

#include "Bridge/BrowserExtension.h"
#include "BrowserData/Safari/SafariProfiles.h"
#include "Platform/Files.h"

#include <QByteArrayMatcher>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace BrowserExtension {
namespace {

// all_of() accepts an empty text, so the minimum length is what turns one away. fileContains()
// relies on this: an empty needle would make its kept length -1.
bool hasFormOf(const QString& text, qsizetype minimum, bool (*allowed)(QChar)) {
    return text.size() >= minimum && std::all_of(text.begin(), text.end(), allowed);
}

// Takes letters and digits of every script, not just ASCII, so a token may have more UTF-8 bytes
// than characters.
bool isTokenCharacter(QChar c) {
    return c.isLetterOrNumber() || c == u'-';
}

bool isFirefoxCharacter(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u'-';
}

// Whether the file holds needle. Read in pieces rather than mapped: a browser may truncate its
// storage log while we look, and a mapped page past the new end would end the process. A piece
// keeps the tail of the one before, so a needle across two reads is found too.
bool fileContains(const QString& path, const QByteArray& needle) {
    const int fd = Files::openRegular(path, false);
    if (fd < 0)
        return false;
    const QByteArrayMatcher matcher(needle);
    constexpr qsizetype piece = 1 << 20;
    // At most needle.size() - 1 bytes are kept, so a full piece read behind them still fits.
    QByteArray buffer(piece + needle.size(), Qt::Uninitialized);
    qsizetype kept = 0;
    bool found = false;
    while (!found) {
        const ssize_t count = ::read(fd, buffer.data() + kept, std::size_t(piece));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        const qsizetype filled = kept + count;
        found = matcher.indexIn(buffer.constData(), filled) >= 0;
        // With a needle of 36 bytes the last 35 stay, enough to complete a match that began in
        // this read. After a short read with fewer bytes than that, all of them stay.
        kept = std::min<qsizetype>(filled, needle.size() - 1);
        // The two ranges can overlap: with 40 bytes filled and 35 kept, the copy goes from offset
        // 5 to 0.
        std::memmove(buffer.data(), buffer.constData() + filled - kept, std::size_t(kept));
    }
    ::close(fd);
    return found;
}

ProfilePtr firefoxProfile(const QString& identifier, const std::vector<ProfilePtr>& profiles) {
    if (!hasFormOf(identifier, 32, isFirefoxCharacter))
        return nullptr;
    const QByteArray needle = identifier.toLower().toUtf8();
    for (const ProfilePtr& each : profiles) {
        // A container shares its profile's folder, so the same prefs.js would match for it too;
        // the cheap tests come first and spare that read.
        if (each->browser().family() == Family::firefox && !each->container()
            && fileContains(each->path() + QStringLiteral("/prefs.js"), needle))
            return each;
    }
    return nullptr;
}

ProfilePtr chromiumProfile(const QString& token, const std::vector<ProfilePtr>& profiles) {
    if (!hasFormOf(token, 20, isTokenCharacter))
        return nullptr;
    const QByteArray needle = token.toUtf8();
    const QStringList extensions = ids();
    for (const ProfilePtr& each : profiles) {
        if (each->browser().family() != Family::chromium)
            continue;
        for (const QString& id : extensions) {
            const QDir storage(each->path() + QStringLiteral("/Local Extension Settings/") + id);
            // A missing folder gives an empty list, so a profile without this extension is simply
            // passed over.
            for (const QFileInfo& file : storage.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
                const QString suffix = file.suffix();
                if ((suffix == u"log" || suffix == u"ldb") && fileContains(file.filePath(), needle))
                    return each;
            }
        }
    }
    return nullptr;
}

}

ProfilePtr profile(const QString& token, const std::optional<QString>& firefox,
                   const std::vector<ProfilePtr>& profiles) {
    // The presence of firefox alone decides: a malformed Firefox identifier gives nothing and does
    // not fall back to the token.
    return firefox ? firefoxProfile(*firefox, profiles) : chromiumProfile(token, profiles);
}

ProfilePtr safariProfile(const QString& id, const std::vector<ProfilePtr>& profiles) {
    std::vector<ProfilePtr> safari;
    for (const ProfilePtr& each : profiles) {
        if (each->browser().family() == Family::safari)
            safari.push_back(each);
    }
    const auto first = [&](auto matches) -> ProfilePtr {
        const auto found = std::find_if(safari.begin(), safari.end(), matches);
        return found == safari.end() ? nullptr : *found;
    };
    if (id.isEmpty())
        return first([](const ProfilePtr& each) { return each->id() == u"Default"; });
    // Tried before the mapping, so an id that already names a profile needs no lookup in Safari's
    // files.
    if (const ProfilePtr same =
            first([&](const ProfilePtr& each) { return each->id().compare(id, Qt::CaseInsensitive) == 0; }))
        return same;
    // front() below needs at least one Safari profile.
    if (safari.empty())
        return nullptr;
    const QString mapped = safariExtensionProfiles(safari.front()->browser()).value(id.toUpper());
    if (mapped.isEmpty())
        return nullptr;
    return first([&](const ProfilePtr& each) { return each->id() == mapped; });
}

}
