/*
 * Builds the text of desktop entries and default-application lists, and writes or removes such
 * files for the user. An entry is made in steps: execLine() quotes the command, entryText() sets
 * it into the entry, and writeUserFile() stores the bytes. setDefault() reads each list that
 * applies, passes it through withDefaults(), which works on text alone, and stores the result the
 * same way. Functions that touch files return an error text, with nothing meaning success. The
 * environment is read afresh on each call.
 */
#include "Platform/XdgApps.h"

#include "Platform/DesktopEntries.h"
#include "Platform/Files.h"
#include "Platform/PrivateFiles.h"
#include "Platform/UserHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// A mimeapps.list is a few kilobytes; a far larger one is not rewritten from what we could read.
constexpr qint64 maxListSize = 1024 * 1024;

const QByteArray defaultsGroup = "[Default Applications]";

QString described(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray trimmed(const QByteArray& line) {
    return line.trimmed();
}

// White space around the brackets is allowed, so an indented header still opens a group.
bool isGroup(const QByteArray& line) {
    const QByteArray text = trimmed(line);
    return text.startsWith('[') && text.endsWith(']');
}

// The key of a "key=value" line; nothing for comments, blank lines and groups.
std::optional<QByteArray> keyOf(const QByteArray& line) {
    const QByteArray text = trimmed(line);
    if (text.isEmpty() || text.startsWith('#') || isGroup(text))
        return std::nullopt;
    const qsizetype equals = text.indexOf('=');
    // An equals sign at position 0 leaves no key, so "=x" is treated like a line without one.
    if (equals <= 0)
        return std::nullopt;
    return text.left(equals).trimmed();
}

}

namespace XdgApps {

QString configHome() {
    const QString user = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset variable gives an empty string, which isn't absolute either, so it takes the same
    // fallback as a relative path.
    if (QDir::isAbsolutePath(user))
        return QDir::cleanPath(user);
    return UserHome::folder() + QStringLiteral("/.config");
}

QString userApplications() {
    // value(0) gives an empty string instead of failing when the list of folders is empty.
    return DesktopEntries::folders().value(0);
}

QString autostart() {
    return configHome() + QStringLiteral("/autostart");
}

// Two layers of escaping apply to an argument, because a reader first unescapes the entry's value
// and then the quoted argument. For example, a$b is written "a\\$b" with its quotes; the first
// step leaves "a\$b" and the second a$b. A percent sign is doubled but needs no quotes, so 50%
// becomes 50%%.
std::optional<QString> execLine(const QStringList& arguments, const QString& fieldCode) {
    // The desktop entry rules' reserved characters: an argument holding one must be quoted.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QStringList written;
    for (const QString& argument : arguments) {
        if (argument.isEmpty())
            return std::nullopt;
        bool needsQuotes = false;
        QString out;
        for (const QChar c : argument) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                return std::nullopt;
            needsQuotes = needsQuotes || reserved.contains(c);
            // Inside quotes these four take a backslash; the value's own escaping then doubles
            // every backslash, so a literal backslash is written as four.
            if (c == u'"' || c == u'`' || c == u'$')
                out += QStringLiteral("\\\\") + c;
            else if (c == u'\\')
                out += QStringLiteral("\\\\\\\\");
            else if (c == u'%')
                out += QStringLiteral("%%");
            else
                out += c;
        }
        // Unquoted where nothing needs it: xdg-open's generic path (no desktop environment)
        // cannot run a quoted program.
        written << (needsQuotes ? u'"' + out + u'"' : out);
    }
    // Without a program there is nothing to run, so a field code alone gives no line.
    if (written.isEmpty())
        return std::nullopt;
    // Added after the loop so that its percent sign stays single; passed as an argument, "%U"
    // would become "%%U" and lose its meaning.
    if (!fieldCode.isEmpty())
        written << fieldCode;
    return written.join(u' ');
}

// exec goes in as it stands, so it must already be escaped the way execLine() does it.
QByteArray entryText(const QString& name, const QString& exec, const QStringList& mimeTypes) {
    QByteArray text =
        "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=" + exec.toUtf8() + "\nTerminal=false\n";
    // The list ends in a semicolon too: two types give "MimeType=a/b;c/d;".
    if (!mimeTypes.isEmpty())
        text += "MimeType=" + mimeTypes.join(u';').toUtf8() + ";\n";
    return text;
}

std::optional<QString> writeUserFile(const QString& path, const QByteArray& bytes) {
    const QString folder = QFileInfo(path).path();
    if (!PrivateFiles::makeFolders(folder))
        return QStringLiteral("the folder %1 couldn't be made").arg(folder);
    if (!PrivateFiles::writeOwnedFile(path, bytes))
        return QStringLiteral("%1 couldn't be written").arg(path);
    return std::nullopt;
}

std::optional<QString> removeUserFile(const QString& path) {
    // unlink removes a symbolic link itself and leaves its target alone.
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        return described(errno);
    return std::nullopt;
}

// Works in two passes: the first copies the lines and replaces those of wanted types, the second
// adds the types it didn't meet. With id y and types a/b and c/d, a group holding "a/b=x;" ends up
// with "a/b=y;" followed by "c/d=y;".
QByteArray withDefaults(const QByteArray& text, const QString& id, const QStringList& types) {
    QList<QByteArray> lines = text.split('\n');
    // Empty text splits into one empty line, which goes here too, so a new list starts directly
    // with its group header.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();   // the final line break, put back below
    QSet<QByteArray> wanted;
    for (const QString& type : types)
        wanted.insert(type.toUtf8());
    const QByteArray value = id.toUtf8() + ';';

    QList<QByteArray> out;
    QSet<QByteArray> written;
    bool inDefaults = false;
    // If the group occurs twice, lines are replaced in both, but missing types go into the first.
    std::optional<qsizetype> groupEnd;   // just after the first defaults group's header
    for (const QByteArray& line : lines) {
        if (isGroup(line)) {
            inDefaults = trimmed(line) == defaultsGroup;
            out << line;
            if (inDefaults && !groupEnd)
                groupEnd = out.size();
            continue;
        }
        const auto key = keyOf(line);
        if (inDefaults && key && wanted.contains(*key)) {
            // The written set spans the whole text, so a second line for the same type is dropped
            // even when it stands in a repeated group.
            if (!written.contains(*key))
                out << *key + '=' + value;
            written.insert(*key);
        } else {
            out << line;
        }
    }
    // Where the missing types go: after the first defaults group's last line that is not blank.
    QList<QByteArray> missing;
    for (const QString& type : types) {
        const QByteArray key = type.toUtf8();
        if (!written.contains(key)) {
            missing << key + '=' + value;
            // Marking the type here keeps one that is listed twice in types from being added
            // twice.
            written.insert(key);
        }
    }
    if (!missing.isEmpty()) {
        if (groupEnd) {
            qsizetype at = *groupEnd;
            // Stops at the next header and remembers the place after the last non-blank line. For
            // a header, one entry, a blank line and another group, at becomes the index of the
            // blank line, so the blank still separates the groups.
            for (qsizetype i = at; i < out.size() && !isGroup(out[i]); ++i) {
                if (!trimmed(out[i]).isEmpty())
                    at = i + 1;
            }
            for (const QByteArray& line : missing)
                out.insert(at++, line);
        } else {
            if (!out.isEmpty() && !trimmed(out.last()).isEmpty())
                out << QByteArray();
            out << defaultsGroup;
            out << missing;
        }
    }
    return out.join('\n') + '\n';
}

// Stops at the first failure; lists written before it keep their change.
std::optional<QString> setDefault(const QString& id, const QStringList& types) {
    const QString folder = configHome();
    QStringList files;
    // The variable is a colon-separated list: "X:Y" looks for x-mimeapps.list and then
    // y-mimeapps.list.
    for (const QString& desktop : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts)) {
        const QString file = folder + u'/' + desktop.toLower() + QStringLiteral("-mimeapps.list");
        if (QFileInfo::exists(file))
            files << file;
    }
    // Added without an existence check, so the general list is created when missing, unlike the
    // desktops' own.
    files << folder + QStringLiteral("/mimeapps.list");
    for (const QString& file : files) {
        QByteArray text;
        // exists() follows links and is false for a dangling one; the second test sends such a
        // link to the read instead of taking it for an empty list.
        if (QFileInfo::exists(file) || QFileInfo(file).isSymLink()) {
            const auto bytes = Files::readRegular(file, maxListSize, false);
            // Returning before the write is what keeps a list that couldn't be read from being
            // replaced by one holding only the new types.
            if (!bytes)
                return QStringLiteral("%1 couldn't be read").arg(file);
            text = *bytes;
        }
        if (auto error = writeUserFile(file, withDefaults(text, id, types)))
            return error;
    }
    return std::nullopt;
}

}
