#pragma once

#include "BrowserData/Facts.h"
#include "BrowserData/Profile.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

// One page-search hit: the visited (or bookmarked) addresses of one profile that share a host and
// a title, counted as one page.
struct Page {
    ProfilePtr profile;
    QString title;          // trimmed; a bookmark alone gives its title, or the host
    QString url;            // the merged address visited last, or the bookmark's
    QString host;           // lower case, shared by all its addresses
    double lastVisit = 0;   // seconds since 1970; a never-visited bookmark's time added
    qint64 visits = 0;      // history visits to all its addresses
    qint64 addresses = 0;   // how many addresses were merged into it
    bool bookmarked = false;
};

// One search's pages, at most the limit asked for, and how many matched in all.
struct PageResults {
    std::vector<Page> pages;
    qint64 total = 0;

    static PageResults none() { return {}; }
};

// What a grouped page keeps of the history entries and bookmarks that make it.
struct PageSummary {
    QString title;
    QString host;
    QString url;
    double last = 0;
    qint64 visits = 0;
    qint64 addresses = 0;
    bool bookmarked = false;
};

// One page while a profile is grouped, its words in UTF-8.
struct PageGroup : PageSummary {
    std::vector<QByteArray> titleWords;
    std::vector<QByteArray> otherWords;   // of the addresses, the host and bookmark titles
};

// One profile's pages: titled history entries grouped by host and title, then its bookmarks
// joining those pages or making their own. Search-results pages, the new-tab page and history
// entries that are not web addresses are left out.
std::vector<PageGroup> pageGroups(const Facts& facts);

// The pages of every profile and the words that find them: a sorted word list with, per word,
// the pages that carry it. Built once, then only read, from any thread.
class PageIndex {
public:
    // Groups the profiles' pages in parallel on up to threads threads (0: one per core) and
    // numbers them in the order of the profile list.
    PageIndex(const std::vector<ProfilePtr>& profiles, const std::unordered_map<ProfilePtr, FactsPtr>& facts,
              int threads = 0);

    PageIndex(const PageIndex&) = delete;
    PageIndex& operator=(const PageIndex&) = delete;

    // The pages that carry, for every word of the query (its first 16), a word beginning with it:
    // those with all of them in the title first, then the most recently visited. A one-word query
    // leaves out the pages of the site except. Query words of fewer than 3 bytes in all find
    // nothing; a negative limit counts as 0.
    PageResults search(const QString& query, int limit, const std::optional<QString>& except) const;

    // The first position in words() whose word is not below the given one, bytewise.
    std::size_t lowerBound(const QByteArray& word) const;

    // A page's position here is its page number.
    const std::vector<Page>& pages() const { return pages_; }
    // Every distinct word, ascending by unsigned bytes.
    const std::vector<QByteArray>& words() const { return words_; }
    // Parallel to words(): page number × 2, plus 1 when it is a title word, pages ascending.
    const std::vector<std::vector<std::uint32_t>>& postings() const { return postings_; }
    // Seconds the build took, as the index build measured it; 0 until set.
    double buildTime() const { return buildTime_; }
    void setBuildTime(double seconds) { buildTime_ = seconds; }

private:
    std::vector<Page> pages_;
    std::vector<QByteArray> words_;
    std::vector<std::vector<std::uint32_t>> postings_;
    double buildTime_ = 0;
    // Each page's site by siteOf, worked out once per host, for leaving a site out of a search.
    std::vector<std::uint32_t> pageSites_;
    QHash<QString, std::uint32_t> siteNumbers_;
};
