#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

// The bytes of a mozLz4 file holding json: magic, decompressed size, one raw LZ4 block.
QByteArray mozLz4File(const QByteArray& json);

// The two places a Firefox profile keeps its session.
enum class SessionFile { recovery, sessionstore };

// Writes session as that file of the profile folder, compressed, with the given modification
// time; returns its path.
QString writeSessionStore(const QString& profileFolder, SessionFile file, const QJsonObject& session,
                          const QDateTime& modified);
