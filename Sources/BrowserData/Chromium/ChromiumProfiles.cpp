/*
 * Builds the list of a Chromium browser's profiles from the info_cache object in its "Local State"
 * file. chromiumProfiles walks the entries in sorted order and derives the name and the Google
 * account of each through the two functions above it, which work on the entry alone and read no
 * files.
 */
#include "BrowserData/Chromium/ChromiumProfiles.h"

#include "Base/Numbers.h"
#include "Base/Paths.h"
#include "Base/ReadFile.h"
#include "Base/Text.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// A member of another type counts as missing, so callers need to test only for empty text.
QString textMember(const QJsonObject& entry, const char* name) {
    const QJsonValue value = entry.value(QLatin1String(name));
    return value.isString() ? value.toString() : QString();
}

}

// With the name "Work" and the given name "Ann" the result is "Ann (Work)", or just "Ann" if
// "Work" is a default name. Without a given name, or when both are equal, it is "Work".
QString chromiumDisplayName(const QJsonObject& entry, const QString& fallback) {
    const QString name = textMember(entry, "name");
    const QString base = name.isEmpty() ? fallback : name;
    const QString given = textMember(entry, "gaia_given_name");
    if (given.isEmpty() || given == base)
        return base;
    if (entry.value(QLatin1String("is_using_default_name")) == QJsonValue(true))
        return given;
    return given + QStringLiteral(" (") + base + u')';
}

QString googleAccountEmail(const QJsonObject& entry) {
    const QString userName = textMember(entry, "user_name");
    if (userName.isEmpty() || textMember(entry, "gaia_id").isEmpty())
        return {};
    const QJsonValue edge = entry.value(QLatin1String("edge_account_type"));
    // A missing or non-numeric account type passes as a Google account; only a number other than 0
    // rules it out.
    if (edge.isDouble() && toInt64(edge.toDouble()) != 0)
        return {};
    return userName;
}

std::vector<Browser::ProfileFields> chromiumProfiles(const Browser& browser) {
    const QJsonObject state = readJsonObject(browser.data() + QStringLiteral("/Local State")).value_or(QJsonObject());
    const QJsonObject cache =
        objectOfObjects(state.value(QLatin1String("profile")).toObject().value(QLatin1String("info_cache")));

    QStringList names = cache.keys();
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return Text::plainLess(a, b); });

    std::vector<Browser::ProfileFields> profiles;
    for (const QString& folder : names) {
        const QString path = browser.data() + u'/' + folder;
        // The folder name comes from a file and becomes part of a path, so it is checked before
        // the disk is touched.
        if (!isPlainComponent(folder) || !QFileInfo::exists(path))
            continue;
        const QJsonObject entry = cache.value(folder).toObject();
        Browser::ProfileFields fields;
        fields.id = folder;
        fields.name = chromiumDisplayName(entry, folder);
        // Kept whatever kind of account it is, unlike googleEmail below.
        fields.email = textMember(entry, "user_name");
        fields.googleEmail = googleAccountEmail(entry);
        fields.path = path;
        // The order is the order of preference: the first member that holds a number wins, and
        // without one the colour keeps its default.
        for (const char* colourName : {"profile_color_seed", "profile_highlight_color", "default_avatar_fill_color"}) {
            const QJsonValue colour = entry.value(QLatin1String(colourName));
            if (colour.isDouble()) {
                fields.colour = toInt64(colour.toDouble());
                break;
            }
        }
        profiles.push_back(std::move(fields));
    }
    return profiles;
}
