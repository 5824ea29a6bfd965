/*
 * Finds the image file for an application given as a bundle folder or a desktop entry file. A
 * folder is resolved through its Info.plist, a .desktop path through its Icon value, and anything
 * else yields nothing. A name from either source must be plain before it is joined to a folder,
 * while an absolute Icon path is used as it stands. Each route ends in existing, so a returned
 * path named a file at that moment.
 */
#include "Platform/AppIcon.h"

#include "Platform/Bundle.h"
#include "Platform/DesktopEntries.h"
#include "Platform/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace AppIcon {
namespace {

constexpr qint64 entryLimit = 256 * 1024;   // a desktop entry is a few kilobytes

// Keeps a name read from a file inside the folder it is joined to: "../x" is refused for its
// slash, ".." by itself.
bool isPlainName(const QString& name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0));
}

std::optional<QString> existing(const QString& path) {
    const QFileInfo info(path);
    if (info.isFile())
        return info.absoluteFilePath();
    return std::nullopt;
}

std::optional<QString> inBundle(const QString& bundle) {
    const auto info = Bundle::infoDictionary(bundle);
    if (!info)
        return std::nullopt;
    const QString name = info->value(QStringLiteral("CFBundleIconFile")).toString();
    if (!isPlainName(name))
        return std::nullopt;
    const QString resources = bundle + QStringLiteral("/Contents/Resources/");
    QStringList candidates{name};
    // "AppIcon" is tried as AppIcon.png, AppIcon.icns and then AppIcon; "AppIcon.icns" has a
    // suffix and is tried only as written.
    if (QFileInfo(name).suffix().isEmpty())
        candidates = {name + QStringLiteral(".png"), name + QStringLiteral(".icns"), name};
    for (const QString& candidate : candidates) {
        if (auto found = existing(resources + candidate))
            return found;
    }
    return std::nullopt;
}

// The Icon value of the [Desktop Entry] group; the localised variants are passed over.
std::optional<QString> iconValue(const QString& entry) {
    // Only a regular file: a pipe planted as an entry would hold the open for ever.
    const auto bytes = Files::readRegular(entry, entryLimit, true);
    if (!bytes)
        return std::nullopt;
    const QStringList lines = QString::fromUtf8(*bytes).split(u'\n');
    bool inEntry = false;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            // Any other group header turns this off again, so the Icon of an action group is not
            // taken.
            inEntry = line == u"[Desktop Entry]";
            continue;
        }
        if (!inEntry || !line.startsWith(QLatin1String("Icon")))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        // The whole key is compared: "Icon[de]=x" passes the prefix test above but its key is
        // "Icon[de]", while "Icon = x" gives "x".
        if (equals > 0 && QStringView(line).first(equals).trimmed() == u"Icon")
            return line.mid(equals + 1).trimmed();
    }
    return std::nullopt;
}

std::optional<QString> themed(const QString& name) {
    static const char* const sizes[] = {"256x256", "128x128", "512x512", "192x192", "96x96", "64x64", "48x48"};
    for (const QString& applications : DesktopEntries::folders()) {
        // The icons folder is a sibling of the applications folder: /usr/share/applications leads
        // to /usr/share/icons/hicolor/.
        const QString icons = QFileInfo(applications).path() + QStringLiteral("/icons/hicolor/");
        // The folder counts before the size, so a 48x48 icon in an earlier folder wins over a
        // 256x256 one in a later folder.
        for (const char* size : sizes) {
            if (auto found = existing(icons + QLatin1String(size) + QStringLiteral("/apps/") + name + ".png"))
                return found;
        }
    }
    return existing(QStringLiteral("/usr/share/pixmaps/") + name + QStringLiteral(".png"));
}

std::optional<QString> ofEntry(const QString& entry) {
    const auto icon = iconValue(entry);
    if (!icon || icon->isEmpty())
        return std::nullopt;
    if (QDir::isAbsolutePath(*icon))
        return existing(*icon);
    // A relative path such as "icons/x" ends here, since only a bare name can be looked up in the
    // theme.
    if (!isPlainName(*icon))
        return std::nullopt;
    return themed(*icon);
}

}

std::optional<QString> file(const QString& application) {
    if (application.isEmpty())
        return std::nullopt;
    if (QFileInfo(application).isDir())
        return inBundle(application);
    if (application.endsWith(QLatin1String(".desktop")))
        return ofEntry(application);
    return std::nullopt;
}

}
