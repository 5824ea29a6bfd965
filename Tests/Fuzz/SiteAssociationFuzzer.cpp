#include "Fuzz/FuzzTarget.h"

#include "DesktopApps/AppLink.h"
#include "DesktopApps/SiteAssociation.h"

#include <algorithm>

// The bytes as an association document, each entry matched against its own patterns (a pattern
// read as a path matches itself), and as the two stored lists, which must read back the same
// after writing. The first two lines also go through the matcher as pattern and text.
FUZZ_TARGET(SiteAssociation) {
    const QStringList lines = fuzzText(bytes).split(u'\n');
    for (const SiteApp& entry : SiteAssociation::parse(bytes, QStringLiteral("a.example"))) {
        fuzzCheck(entry.team.size() >= 10, "a team has ten characters");
        for (const QString& path : entry.include + entry.exclude + QStringList{QStringLiteral("/"), QString()}) {
            const bool excluded = std::any_of(entry.exclude.begin(), entry.exclude.end(), [&](const QString& pattern) {
                return SiteAssociation::glob(pattern, path);
            });
            if (entry.include.contains(path) && !path.isEmpty())
                fuzzCheck(entry.takes(path) == !excluded, "an inclusion takes itself unless excluded");
            const auto words = entry.words(path);
            fuzzCheck(!words || entry.takes(path), "words only for a path the entry takes");
        }
        entry.pages();
    }
    if (lines.size() >= 2)
        SiteAssociation::glob(lines[0], lines[1]);

    if (const auto links = AppLink::decodeList(bytes)) {
        const auto stored = AppLink::encodeList(*links);
        fuzzCheck(stored.has_value(), "a list read is written");
        fuzzCheck(AppLink::decodeList(*stored) == links, "a list written reads back the same");
    }
    if (const auto entries = SiteApp::decodeList(bytes))
        fuzzCheck(SiteApp::decodeList(SiteApp::encodeList(*entries)) == entries, "entries read back the same");
}
