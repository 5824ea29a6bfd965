#include "Fuzz/FuzzTarget.h"

#include "BrowserData/Chromium/ChromiumSessions.h"

#include <QtEndian>

FUZZ_TARGET(Snss) {
    snssPages(bytes);
    // A pickle may be given any position and end; the first eight bytes choose them.
    if (bytes.size() >= 8) {
        Pickle pickle(bytes, qFromLittleEndian<qint32>(bytes.constData()),
                      qFromLittleEndian<qint32>(bytes.constData() + 4));
        navigation(pickle);
        fuzzCheck(pickle.position() <= pickle.end() && pickle.end() <= bytes.size(), "a pickle stays inside its bytes");
    }
}
