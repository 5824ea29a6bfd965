#include "Fuzz/FuzzTarget.h"

#include "BrowserData/Firefox/FirefoxSessions.h"

#include <QFileInfo>
#include <QtEndian>

#include <lz4.h>

// The bytes are the session's JSON, compressed here as Firefox would, so that the fuzzer works
// on the session reader rather than on LZ4 blocks.
FUZZ_TARGET(SessionStore) {
    QByteArray file("mozLz40\0", 8);
    char size[4];
    qToLittleEndian(quint32(bytes.size()), size);
    file.append(size, 4);
    QByteArray block(LZ4_compressBound(int(bytes.size())), '\0');
    const int written = LZ4_compress_default(bytes.constData(), block.data(), int(bytes.size()), int(block.size()));
    fuzzCheck(written > 0 || bytes.isEmpty(), "LZ4 compresses the session");
    file.append(block.constData(), written);
    const QString profile = QFileInfo(fuzzFile(QStringLiteral("profile/sessionstore.jsonlz4"), file)).path();
    firefoxTabs(profile, std::nullopt);
    firefoxTabs(profile, 1);
}
