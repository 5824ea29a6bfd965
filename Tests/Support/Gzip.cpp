#include "Support/Gzip.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

QByteArray gzipped(const QByteArray& bytes) {
    QProcess gzip;
    // -n leaves the name and time out of the header, so the same bytes give the same stream.
    gzip.start(QStringLiteral("/bin/gzip"), {QStringLiteral("-c"), QStringLiteral("-n")});
    EXPECT_TRUE(gzip.waitForStarted());
    gzip.write(bytes);
    gzip.closeWriteChannel();
    EXPECT_TRUE(gzip.waitForFinished());
    return gzip.readAllStandardOutput();
}
