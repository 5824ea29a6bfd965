#pragma once

#include <QByteArray>

// The bytes as a gzip stream, as the published lists come; made by the system's gzip, since Qt
// writes only zlib streams.
QByteArray gzipped(const QByteArray& bytes);
