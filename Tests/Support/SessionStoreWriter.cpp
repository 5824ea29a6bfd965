/*
 * Builds Firefox session files from JSON: the session is serialized compactly, compressed into a
 * mozLz4 container and written at the chosen place in the profile.
 */
#include "Support/SessionStoreWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QtEndian>

#include <gtest/gtest.h>

#include <lz4.h>

#include <algorithm>

QByteArray mozLz4File(const QByteArray& json) {
    // The explicit length keeps the magic's closing zero byte, which a plain C string would lose.
    QByteArray file("mozLz40\0", 8);
    char size[4];
    qToLittleEndian(quint32(json.size()), size);
    file.append(size, 4);
    QByteArray block(LZ4_compressBound(int(json.size())), '\0');
    const int written = LZ4_compress_default(json.constData(), block.data(), int(json.size()), int(block.size()));
    EXPECT_GT(written, 0);
    // LZ4 returns 0 on failure; only the bytes really written are kept, not the whole worst-case
    // buffer.
    file.append(block.constData(), std::max(written, 0));
    return file;
}

QString writeSessionStore(const QString& profileFolder, SessionFile file, const QJsonObject& session,
                          const QDateTime& modified) {
    const QString path = profileFolder
        + (file == SessionFile::recovery ? QStringLiteral("/sessionstore-backups/recovery.jsonlz4")
                                         : QStringLiteral("/sessionstore.jsonlz4"));
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    out.write(mozLz4File(QJsonDocument(session).toJson(QJsonDocument::Compact)));
    // Buffered bytes must reach the file first, since a later write would move the modification
    // time again.
    out.flush();
    EXPECT_TRUE(out.setFileTime(modified, QFileDevice::FileModificationTime)) << qPrintable(path);
    return path;
}
