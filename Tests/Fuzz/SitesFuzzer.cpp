#include "Fuzz/FuzzTarget.h"

#include "Base/Sites.h"
#include "Base/Text.h"

// The bytes are both a public suffix list and the hosts and links to look up in it.
FUZZ_TARGET(Sites) {
    const Suffixes list = Suffixes::fromBytes(bytes);
    const QStringList lines = Text::lines(fuzzText(bytes));
    for (qsizetype i = 0; i < lines.size() && i < 64; ++i) {
        const QString& line = lines[i];
        list.site(line);
        siteOf(line);
        isPublic(line);
        isWebLink(line);
        if (const auto host = hostOf(line)) {
            list.site(*host);
            siteOf(*host);
        }
    }
}
