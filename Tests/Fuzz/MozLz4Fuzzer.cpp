/*
 * Checks that a block which decodes is as long as the little-endian size at offset 8 says.
 */
#include "Fuzz/FuzzTarget.h"

#include "BrowserData/Firefox/FirefoxSessions.h"

#include <QtEndian>

FUZZ_TARGET(MozLz4) {
    const auto json = mozLZ4(bytes);
    if (json)
        fuzzCheck(quint32(json->size()) == qFromLittleEndian<quint32>(bytes.constData() + 8),
                  "a decoded block has the size its header gives");
}
