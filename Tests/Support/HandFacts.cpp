/*
 * Builds one Chromium browser with two profiles and gives each an empty facts record; a test then
 * fills these records and has an index made from them.
 */
#include "Support/HandFacts.h"

HandFacts::HandFacts() : browser(Browser::make("Chrome", "com.google.Chrome", "", Family::chromium, "/x")) {
    browser->setProfiles({{"A", "Alpha", "", "", "/x/A", std::nullopt, std::nullopt},
                          {"B", "Beta", "", "", "/x/B", std::nullopt, std::nullopt}});
    p = browser->profiles();
    for (const auto& profile : p)
        facts.emplace(profile, std::make_shared<Facts>());
}

Facts& HandFacts::of(int which) {
    return *facts.at(p[std::size_t(which)]);
}

void HandFacts::visit(int which, const QString& url, double time, int times) {
    const QString host = url.section(u'/', 2, 2).section(u'@', -1).toLower();
    for (int i = 0; i < times; ++i)
        of(which).visits.append(Visit{time, url, host, VisitKind::link});
}

Index HandFacts::index(bool pages, const QList<TakenBack>& takenBack) const {
    return Index({browser}, facts, now, false, pages, takenBack);
}

std::unique_ptr<Index> HandFacts::build(const QList<TakenBack>& takenBack) const {
    return std::make_unique<Index>(std::vector<BrowserPtr>{browser}, facts, now, false, false, takenBack);
}
