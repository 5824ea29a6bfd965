/*
 * Finds the user's home folder and explains when a name cannot be kept as text. The checks work on
 * raw bytes, because turning them into a QString already loses what was wrong with them.
 */
#include "Platform/UserHome.h"

#include "Platform/UserDatabase.h"

#include <QDir>

namespace {

// Bytes that are not UTF-8 decode to U+FFFD, which encodes back as three other bytes, so the round
// trip no longer matches.
bool isUtf8(const QByteArray& bytes) {
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// The name as the user may recognise it: the bytes that are not UTF-8 written as \xNN.
QString shown(const QByteArray& bytes) {
    QString text;
    // Tries one to four bytes at each position, four being the longest UTF-8 sequence. For the
    // bytes 61 E9 62 it writes a, finds no sequence starting at E9 and writes \xe9, then goes on
    // with b.
    for (qsizetype at = 0; at < bytes.size();) {
        qsizetype end = at + 1;
        while (end <= bytes.size() && end - at <= 4 && !isUtf8(bytes.mid(at, end - at)))
            ++end;
        if (end <= bytes.size() && end - at <= 4) {
            text += QString::fromUtf8(bytes.mid(at, end - at));
            at = end;
        } else {
            text += QStringLiteral("\\x%1").arg(uchar(bytes[at]), 2, 16, QLatin1Char('0'));
            ++at;
        }
    }
    return text;
}

QString refusal(const QString& what, const QByteArray& bytes) {
    return QStringLiteral("Brevanto can't use %1, %2: its name is not UTF-8 text. Rename the folder, or start "
                          "Brevanto with a folder whose name is.")
        .arg(what, shown(bytes));
}

}

namespace UserHome {

QString folder() {
    // A relative $HOME would move with the working folder: it counts as not set.
    const QString given = qEnvironmentVariable("HOME");
    if (QDir::isAbsolutePath(given))
        return QDir::cleanPath(given);
    if (const QString entry = UserDatabase::homeOfRealUser(); QDir::isAbsolutePath(entry))
        return QDir::cleanPath(entry);
    return QDir::rootPath();
}

std::optional<QString> unusable() {
    const QByteArray home = qgetenv("HOME");
    if (home.startsWith('/')) {
        // An absolute HOME settles the matter, so a bad name in the user database counts only
        // without one.
        if (!isUtf8(home))
            return refusal(QStringLiteral("the home folder in HOME"), home);
    } else if (const QByteArray entry = UserDatabase::homeBytesOfRealUser(); !isUtf8(entry)) {
        return refusal(QStringLiteral("the home folder of the user database"), entry);
    }
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QByteArray given = qgetenv(variable);
        if (given.startsWith('/') && !isUtf8(given))
            return refusal(QStringLiteral("the folder in ") + QLatin1String(variable), given);
    }
    return std::nullopt;
}

}
