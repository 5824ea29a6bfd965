#include "Platform/DesktopEntries.h"

#include "Platform/Files.h"
#include "Platform/UserHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

// Only GLib's key-file and shell-quoting parsers, fed bytes read here: GIO's desktop-entry calls
// index every applications folder without bounds and open mimeapps.list whatever it is.
#include <glib.h>

#include <algorithm>
#include <memory>
#include <sys/stat.h>
#include <utility>

namespace {

// A desktop entry is a few kilobytes (tens with every translation); anything far larger is not
// one worth reading whole.
constexpr qint64 maxEntrySize = 1024 * 1024;
// What one listing of every entry reads at most: hundreds of times a real machine's entries, and
// a bound on what a planted folder of many large files can cost in time and memory.
constexpr qint64 maxListedBytes = 64ll * 1024 * 1024;
// Subfolders of "applications" give ids like "kde4-x.desktop"; a link loop must end somewhere.
constexpr int maxDepth = 8;
// Far more entries than any machine installs; a planted folder of millions is read no further.
constexpr std::size_t maxEntries = 20000;

struct GFree {
    void operator()(void* p) const { g_free(p); }
};
struct StrvFree {
    void operator()(gchar** p) const { g_strfreev(p); }
};
struct KeyFileFree {
    void operator()(GKeyFile* p) const { g_key_file_free(p); }
};

constexpr char desktopGroup[] = "Desktop Entry";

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
// launchers use for the same line; the program must be found, or nothing could start it.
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

// The folders a walk entered, by device and inode, so that a link back to a folder seen
// before (a link to ".", two links to one place) is followed once.
using Visited = QSet<QPair<quint64, quint64>>;

bool enterOnce(const QString& folder, Visited& visited) {
    struct stat info {};
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    const QPair<quint64, quint64> identity{quint64(info.st_dev), quint64(info.st_ino)};
    if (visited.contains(identity))
        return false;
    visited.insert(identity);
    return true;
}

// The ".desktop" names below one applications folder, keyed by their desktop file id; only
// names are listed here, each file is checked to be a regular one when it is read. Names are
// taken in order, so that a folder reached under two names always gives the same ids.
void collect(const QString& folder, const QString& prefix, int depth, Visited& visited,
             std::vector<std::pair<QString, QString>>& out) {
    if (!enterOnce(folder, visited))
        return;
    // Listed by an iterator that stops at the cap: a planted folder of millions of names is
    // never held whole.
    QFileInfoList items;
    QDirIterator names(folder, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    while (names.hasNext() && std::size_t(items.size()) < maxEntries) {
        names.next();
        items << names.fileInfo();
    }
    std::sort(items.begin(), items.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.fileName() < b.fileName(); });
    for (const QFileInfo& item : std::as_const(items)) {
        if (out.size() >= maxEntries)
            return;
        if (item.isDir()) {
            if (depth < maxDepth)
                collect(item.filePath(), prefix + item.fileName() + u'-', depth + 1, visited, out);
        } else if (item.fileName().endsWith(u".desktop")) {
            out.emplace_back(prefix + item.fileName(), item.filePath());
        }
    }
}

// A key file read whole from a regular file of at most maxEntrySize; a pipe, a device or a larger
// file is never opened for reading, so nothing here can wait or grow without end.
std::unique_ptr<GKeyFile, KeyFileFree> loadKeyFile(const QString& file, qint64* budget = nullptr) {
    const auto bytes = Files::readRegular(file, budget ? std::min(maxEntrySize, *budget) : maxEntrySize, true);
    if (!bytes)
        return nullptr;
    if (budget)
        *budget -= bytes->size();
    std::unique_ptr<GKeyFile, KeyFileFree> keys(g_key_file_new());
    if (!g_key_file_load_from_data(keys.get(), bytes->constData(), gsize(bytes->size()), G_KEY_FILE_NONE, nullptr))
        return nullptr;
    return keys;
}

std::optional<QString> stringOf(GKeyFile* keys, const char* key) {
    const std::unique_ptr<gchar, GFree> value(g_key_file_get_string(keys, desktopGroup, key, nullptr));
    if (!value)
        return std::nullopt;
    return QString::fromUtf8(value.get());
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

// One application entry; the bytes read are taken from the budget when one is given.
std::optional<DesktopEntry> readWithin(const QString& file, qint64* budget) {
    const auto keys = loadKeyFile(file, budget);
    if (!keys)
        return std::nullopt;
    // What an application entry needs: its own group first, the type, and a TryExec program
    // that can be found.
    const std::unique_ptr<gchar, GFree> start(g_key_file_get_start_group(keys.get()));
    if (!start || qstrcmp(start.get(), desktopGroup) != 0 || stringOf(keys.get(), "Type") != u"Application")
        return std::nullopt;
    if (g_key_file_get_boolean(keys.get(), desktopGroup, "Hidden", nullptr))
        return std::nullopt;
    if (const std::unique_ptr<gchar, GFree> tryExec(
            g_key_file_get_string(keys.get(), desktopGroup, "TryExec", nullptr));
        tryExec && *tryExec) {
        if (!std::unique_ptr<gchar, GFree>(g_find_program_in_path(tryExec.get())))
            return std::nullopt;
    }
    const std::unique_ptr<gchar, GFree> exec(g_key_file_get_string(keys.get(), desktopGroup, "Exec", nullptr));
    auto command = commandOf(exec.get());
    if (!command)
        return std::nullopt;
    const QFileInfo info(file);
    DesktopEntry entry;
    entry.id = info.fileName();
    entry.file = info.absoluteFilePath();
    const std::unique_ptr<gchar, GFree> name(
        g_key_file_get_locale_string(keys.get(), desktopGroup, "Name", nullptr, nullptr));
    entry.name = name ? QString::fromUtf8(name.get()) : QStringLiteral("Unnamed");
    entry.command = std::move(*command);
    if (const std::unique_ptr<gchar*, StrvFree> types(
            g_key_file_get_string_list(keys.get(), desktopGroup, "MimeType", nullptr, nullptr));
        types) {
        for (gchar** type = types.get(); *type; ++type)
            entry.mimeTypes << QString::fromUtf8(*type);
    }
    entry.startupWMClass = stringOf(keys.get(), "StartupWMClass").value_or(QString());
    return entry;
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
    return readWithin(file, nullptr);
}

std::optional<DesktopEntry> defaultFor(QStringView mimeType) {
    const QByteArray key = mimeType.toUtf8();
    // Listed only once some file names a default, and then once for all files.
    std::optional<std::vector<DesktopEntry>> entries;
    for (const QString& file : mimeappsFiles()) {
        const auto keys = loadKeyFile(file);
        if (!keys)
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
    qint64 budget = maxListedBytes;
    for (const QString& folder : folders()) {
        std::vector<std::pair<QString, QString>> files;
        Visited visited;
        collect(folder, QString(), 0, visited, files);
        std::sort(files.begin(), files.end(),
                  [](const auto& a, const auto& b) { return a.first.toUcs4() < b.first.toUcs4(); });
        for (const auto& [id, file] : files) {
            // The first file of an id masks every later one, whether or not it is usable.
            if (seen.contains(id))
                continue;
            seen.insert(id);
            if (auto entry = readWithin(file, &budget)) {
                entry->id = id;
                result.push_back(std::move(*entry));
            }
        }
    }
    return result;
}

}
