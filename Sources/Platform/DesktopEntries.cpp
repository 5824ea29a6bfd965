#include "Platform/DesktopEntries.h"

#include "Platform/UserHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

// Built with QT_NO_KEYWORDS (Platform/CMakeLists.txt): GIO's headers name members "signals".
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// A desktop entry is a few kilobytes; anything far larger is not one worth reading whole.
constexpr qint64 maxEntrySize = 1024 * 1024;
// Subfolders of "applications" give ids like "kde4-x.desktop"; a link loop must end somewhere.
constexpr int maxDepth = 8;

struct GFree {
    void operator()(void* p) const { g_free(p); }
};
struct StrvFree {
    void operator()(gchar** p) const { g_strfreev(p); }
};
struct KeyFileFree {
    void operator()(GKeyFile* p) const { g_key_file_free(p); }
};
struct ObjectUnref {
    void operator()(void* p) const { g_object_unref(p); }
};

char16_t asciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

bool sameAscii(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i].unicode()) != asciiLower(b[i].unicode()))
            return false;
    }
    return true;
}

// One argument of an Exec line with its field codes taken out: "%%" is a percent sign, every
// other "%x" stands for something the launcher fills in, and we give our own arguments instead.
// Nothing when the argument was field codes alone.
std::optional<QString> withoutFieldCodes(const QString& argument) {
    QString out;
    bool hadCode = false;
    for (qsizetype i = 0; i < argument.size(); ++i) {
        if (argument[i] != u'%') {
            out += argument[i];
        } else if (i + 1 < argument.size() && argument[i + 1] == u'%') {
            out += u'%';
            ++i;
        } else {
            hadCode = true;
            ++i;
        }
    }
    if (hadCode && out.isEmpty())
        return std::nullopt;
    return out;
}

// The Exec line as an argument list: the quoting rules are GLib's shell-style parser, which
// GIO itself uses for the same line; the program must be found, as GIO requires.
std::optional<QStringList> commandOf(const char* exec) {
    if (!exec || !*exec)
        return std::nullopt;
    gint count = 0;
    gchar** parsed = nullptr;
    if (!g_shell_parse_argv(exec, &count, &parsed, nullptr))
        return std::nullopt;
    const std::unique_ptr<gchar*, StrvFree> argv(parsed);
    QStringList command;
    for (gint i = 0; i < count; ++i) {
        if (auto argument = withoutFieldCodes(QString::fromUtf8(argv.get()[i])))
            command << *argument;
    }
    if (command.isEmpty() || command.front().isEmpty())
        return std::nullopt;
    const std::unique_ptr<gchar, GFree> program(g_find_program_in_path(QFile::encodeName(command.front()).constData()));
    if (!program)
        return std::nullopt;
    command.front() = QFile::decodeName(program.get());
    return command;
}

// The ".desktop" files below one applications folder, keyed by their desktop file id.
void collect(const QString& folder, const QString& prefix, int depth, std::vector<std::pair<QString, QString>>& out) {
    const QFileInfoList items =
        QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& item : items) {
        if (item.isDir()) {
            if (depth < maxDepth)
                collect(item.filePath(), prefix + item.fileName() + u'-', depth + 1, out);
        } else if (item.fileName().endsWith(u".desktop")) {
            out.emplace_back(prefix + item.fileName(), item.filePath());
        }
    }
}

QStringList absoluteFolders(const QString& list) {
    QStringList out;
    for (const QString& folder : list.split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(folder))
            out << folder;
    }
    return out;
}

// Where mimeapps.list files may lie, in the order they take precedence.
QStringList mimeappsFiles() {
    QStringList folders;
    const QString user = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (QDir::isAbsolutePath(user)) {
        folders << user;
    } else {
        folders << UserHome::folder() + QStringLiteral("/.config");
    }
    const QStringList system = absoluteFolders(qEnvironmentVariable("XDG_CONFIG_DIRS"));
    folders << (system.isEmpty() ? QStringList{QStringLiteral("/etc/xdg")} : system);
    folders << DesktopEntries::folders();
    QStringList desktops;
    for (const QString& name : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        desktops << name.toLower();
    QStringList files;
    for (const QString& folder : folders) {
        for (const QString& desktop : desktops)
            files << folder + u'/' + desktop + QStringLiteral("-mimeapps.list");
        files << folder + QStringLiteral("/mimeapps.list");
    }
    return files;
}

}

bool DesktopEntry::opens(QStringView scheme) const {
    const QString wanted = QStringLiteral("x-scheme-handler/") + scheme.toString();
    return std::any_of(mimeTypes.begin(), mimeTypes.end(),
                       [&](const QString& type) { return sameAscii(type, wanted); });
}

namespace DesktopEntries {

QStringList folders() {
    QStringList data;
    // The XDG rules ignore a relative folder as if it were not set.
    const QString user = qEnvironmentVariable("XDG_DATA_HOME");
    if (QDir::isAbsolutePath(user)) {
        data << user;
    } else {
        data << UserHome::folder() + QStringLiteral("/.local/share");
    }
    const QStringList system = absoluteFolders(qEnvironmentVariable("XDG_DATA_DIRS"));
    data << (system.isEmpty() ? QStringList{QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")} : system);
    QStringList result;
    for (const QString& folder : data)
        result << QDir::cleanPath(folder + QStringLiteral("/applications"));
    result.removeDuplicates();
    return result;
}

std::optional<DesktopEntry> read(const QString& file) {
    const QFileInfo info(file);
    if (!info.isFile() || info.size() > maxEntrySize)
        return std::nullopt;
    const std::unique_ptr<GKeyFile, KeyFileFree> keys(g_key_file_new());
    if (!g_key_file_load_from_file(keys.get(), QFile::encodeName(file).constData(), G_KEY_FILE_NONE, nullptr))
        return std::nullopt;
    // GIO refuses what is no application and an entry whose TryExec or Exec program is missing.
    const std::unique_ptr<GDesktopAppInfo, ObjectUnref> app(g_desktop_app_info_new_from_keyfile(keys.get()));
    if (!app || g_desktop_app_info_get_is_hidden(app.get()))
        return std::nullopt;
    GAppInfo* const general = G_APP_INFO(app.get());
    auto command = commandOf(g_app_info_get_commandline(general));
    if (!command)
        return std::nullopt;
    DesktopEntry entry;
    entry.id = info.fileName();
    entry.file = info.absoluteFilePath();
    entry.name = QString::fromUtf8(g_app_info_get_name(general));
    entry.command = std::move(*command);
    if (const char** types = g_app_info_get_supported_types(general)) {
        for (; *types; ++types)
            entry.mimeTypes << QString::fromUtf8(*types);
    }
    if (const char* wmClass = g_desktop_app_info_get_startup_wm_class(app.get()))
        entry.startupWMClass = QString::fromUtf8(wmClass);
    return entry;
}

std::optional<DesktopEntry> defaultFor(QStringView mimeType) {
    const QByteArray key = mimeType.toUtf8();
    // Listed only once some file names a default, and then once for all files.
    std::optional<std::vector<DesktopEntry>> entries;
    for (const QString& file : mimeappsFiles()) {
        const QFileInfo info(file);
        if (!info.isFile() || info.size() > maxEntrySize)
            continue;
        const std::unique_ptr<GKeyFile, KeyFileFree> keys(g_key_file_new());
        if (!g_key_file_load_from_file(keys.get(), QFile::encodeName(file).constData(), G_KEY_FILE_NONE, nullptr))
            continue;
        const std::unique_ptr<gchar*, StrvFree> ids(
            g_key_file_get_string_list(keys.get(), "Default Applications", key.constData(), nullptr, nullptr));
        if (!ids)
            continue;
        for (gchar** id = ids.get(); *id; ++id) {
            if (!entries)
                entries = installed();
            const QString wanted = QString::fromUtf8(*id);
            for (const DesktopEntry& entry : *entries) {
                if (entry.id == wanted)
                    return entry;
            }
        }
    }
    return std::nullopt;
}

std::vector<DesktopEntry> installed() {
    std::vector<DesktopEntry> result;
    QSet<QString> seen;
    for (const QString& folder : folders()) {
        std::vector<std::pair<QString, QString>> files;
        collect(folder, QString(), 0, files);
        std::sort(files.begin(), files.end(),
                  [](const auto& a, const auto& b) { return a.first.toUcs4() < b.first.toUcs4(); });
        for (const auto& [id, file] : files) {
            // The first file of an id masks every later one, whether or not it is usable.
            if (seen.contains(id))
                continue;
            seen.insert(id);
            if (auto entry = read(file)) {
                entry->id = id;
                result.push_back(std::move(*entry));
            }
        }
    }
    return result;
}

}
