/*
 * Turns a Firefox data folder into a list of profiles, each followed directly by its containers.
 * firefoxProfiles first loads the names and colours kept in the "Profile Groups" databases, then
 * walks the sections of profiles.ini and joins the two by cleaned folder path. containers adds
 * entries that share the profile's folder and differ by a container number. Files that cannot be
 * read only make the result poorer: a name falls back to another source, or entries are left out.
 */
#include "BrowserData/Firefox/FirefoxProfiles.h"

#include "Base/Database.h"
#include "Base/Numbers.h"
#include "Base/ReadFile.h"
#include "Base/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSet>
#include <QStringDecoder>

namespace {

// What a group database knows of one profile; colour stays empty when the theme text is not a
// plain "#rrggbb".
struct GroupEntry {
    QString name;
    std::optional<qint64> colour;
};

// A colour is "#" and exactly six hexadecimal digits: a number parser would also take a sign,
// a "0x" or blanks.
std::optional<qint64> themeColour(const QString& theme) {
    // With the length settled here, the loop below sees exactly six digits, and the result cannot
    // exceed 0xFFFFFF.
    if (theme.size() != 7 || theme[0] != u'#')
        return std::nullopt;
    qint64 rgb = 0;
    for (qsizetype i = 1; i < theme.size(); ++i) {
        const char16_t c = theme[i].unicode();
        const int digit = c >= u'0' && c <= u'9' ? c - u'0'
            : c >= u'a' && c <= u'f'             ? c - u'a' + 10
            : c >= u'A' && c <= u'F'             ? c - u'A' + 10
                                                 : -1;
        if (digit < 0)
            return std::nullopt;
        // Each digit moves the earlier ones up by four bits: "#0000ff" ends as 15 * 16 + 15 = 255.
        rgb = rgb * 16 + digit;
    }
    return rgb;
}

QHash<QString, GroupEntry> groupEntries(const QString& data) {
    QHash<QString, GroupEntry> entries;
    const QDir groups(data + QStringLiteral("/Profile Groups"));
    const QStringList files = groups.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& file : files) {
        // The suffix is what follows the last dot, so a companion such as "x.sqlite-wal" has the
        // suffix "sqlite-wal" and is not opened as a database of its own.
        if (QFileInfo(file).suffix() != u"sqlite")
            continue;
        std::vector<Row> found;
        try {
            found = query(groups.filePath(file), QStringLiteral("SELECT path, name, themeBg FROM Profiles"));
        } catch (const ReadError&) {
            // One refused database costs only its own entries; the profiles it names still get a
            // name from profiles.ini or their folder.
            continue;
        }
        for (const Row& row : found) {
            GroupEntry entry;
            entry.name = row.text(1);
            const QString theme = row.text(2);
            // Sets the top byte to full opacity: 255 becomes 0xFF0000FF, or 4278190335, which
            // needs more than a signed 32-bit number.
            if (const auto rgb = themeColour(theme))
                entry.colour = *rgb | 0xFF000000LL;
            // The key has to be built just as firefoxProfiles builds its folder, data folder plus
            // path and then cleaned, or the lookup there finds nothing. When two databases name
            // the same folder, the one read later wins.
            entries.insert(QDir::cleanPath(data + u'/' + row.text(0)), entry);
        }
    }
    return entries;
}

}

QList<IniSection> readINI(const QString& path) {
    const auto bytes = readFile(path, 16ll << 20);
    if (!bytes)
        return {};
    // Stateless makes a sequence cut off at the end of the bytes count as an error, rather than
    // being held back for a next call that never comes. Text that is not valid UTF-8 gives no
    // sections at all.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        return {};
    QList<IniSection> sections;
    for (const QString& raw : Text::lines(text)) {
        const QString line = Text::trimmedHorizontal(raw);
        if (line.startsWith(u'[') && line.endsWith(u']') && line.size() >= 2) {
            sections.append({line.mid(1, line.size() - 2), {}});
            continue;
        }
        // Only the first "=" divides the line, so "Path=a=b" has the key "Path" and the value
        // "a=b". Lines before the first section have nowhere to go and are dropped.
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0 || sections.isEmpty() || line.startsWith(u';'))
            continue;
        sections.last().values.insert(line.left(equals), line.mid(equals + 1));
    }
    return sections;
}

std::vector<Browser::ProfileFields> containers(const Browser::ProfileFields& profile) {
    const QJsonObject extensions =
        readJsonObject(profile.path + QStringLiteral("/extensions.json")).value_or(QJsonObject());
    const QJsonArray addons = listOfObjects(extensions.value(QLatin1String("addons")));
    // Containers count only while the add-on with this id is listed as active. A missing or
    // unreadable extensions.json leaves the list empty and so gives no containers, even if
    // containers.json still holds some.
    const bool active = std::any_of(addons.begin(), addons.end(), [](const QJsonValue& addon) {
        const QJsonObject object = addon.toObject();
        return object.value(QLatin1String("id")) == QJsonValue(QLatin1String(containerAddonID))
            && object.value(QLatin1String("active")) == QJsonValue(true);
    });
    if (!active)
        return {};

    const QJsonObject file = readJsonObject(profile.path + QStringLiteral("/containers.json")).value_or(QJsonObject());
    std::vector<Browser::ProfileFields> list;
    for (const QJsonValue& value : listOfObjects(file.value(QLatin1String("identities")))) {
        const QJsonObject identity = value.toObject();
        const QJsonValue number = identity.value(QLatin1String("userContextId"));
        // Both tests are strict: "public" must be the JSON value true, and a missing or textual
        // number skips the identity instead of turning it into container 0.
        if (identity.value(QLatin1String("public")) != QJsonValue(true) || !number.isDouble())
            continue;
        const qint64 container = toInt64(number.toDouble());
        QString name = identity.value(QLatin1String("name")).toString();
        if (name.isEmpty()) {
            // Built-in containers carry only a label id such as "userContextWork.label".
            const QJsonValue id = identity.value(QLatin1String("l10nID")).isString()
                ? identity.value(QLatin1String("l10nID"))
                : identity.value(QLatin1String("l10nId"));
            // A label id loses its fixed parts: "userContextWork.label" becomes "Work", shown as
            // "Work container".
            name = id.isString() ? id.toString() : QStringLiteral("Container ") + QString::number(container);
            name.remove(QStringLiteral("userContext")).remove(QStringLiteral(".label"));
        }
        // The number after "#" keeps the id apart from the profile's own, which is the bare
        // folder: container 2 of "/d/p" is "/d/p#2". The path stays the profile's.
        list.push_back({profile.id + u'#' + QString::number(container), name + QStringLiteral(" container"), QString(),
                        QString(), profile.path, std::nullopt, container});
    }
    return list;
}

std::vector<Browser::ProfileFields> firefoxProfiles(const Browser& browser) {
    const QString data = browser.data();
    const QHash<QString, GroupEntry> groups = groupEntries(data);
    std::vector<Browser::ProfileFields> profiles;
    QSet<QString> folders;
    for (const IniSection& section : readINI(data + QStringLiteral("/profiles.ini"))) {
        // Only sections whose name begins with "Profile" describe one; others, such as "General",
        // are passed over.
        if (!section.section.startsWith(u"Profile") || !section.values.contains(QStringLiteral("Path")))
            continue;
        const QString path = section.values.value(QStringLiteral("Path"));
        const QString relative = section.values.value(QStringLiteral("IsRelative"), QStringLiteral("1"));
        // A path that is not absolute means the Firefox folder's, whatever IsRelative says: never
        // this program's working folder.
        const bool inData = relative == u"1" || !QDir::isAbsolutePath(path);
        // Cleaning makes different spellings equal, so "Profiles/../Profiles/a" and "Profiles/a"
        // meet as one entry in folders and match the keys of groups.
        const QString folder = QDir::cleanPath(inData ? data + u'/' + path : path);
        // Sections naming one folder are one profile.
        if (folders.contains(folder) || !QFileInfo::exists(folder + QStringLiteral("/places.sqlite")))
            continue;
        folders.insert(folder);
        Browser::ProfileFields profile;
        profile.id = folder;
        profile.path = folder;
        // A group entry outranks the Name in profiles.ini, and the folder's own name is the last
        // resort.
        if (const auto entry = groups.constFind(folder); entry != groups.constEnd()) {
            profile.name = entry->name;
            profile.colour = entry->colour;
        } else if (section.values.contains(QStringLiteral("Name"))) {
            profile.name = section.values.value(QStringLiteral("Name"));
        } else {
            profile.name = QFileInfo(folder).fileName();
        }
        // Has to run before the move below, which may empty the id and path that containers reads.
        const auto own = containers(profile);
        profiles.push_back(std::move(profile));
        profiles.insert(profiles.end(), own.begin(), own.end());
    }
    return profiles;
}
