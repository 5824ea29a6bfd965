// Memory, as measured for 200,000 pages with one grouping thread per core: the build adds about
// 145 MiB at its peak while the finished page index holds about 37 MiB; the rest is memory the
// grouping threads freed and their allocator pools keep. Fewer threads, malloc_trim and a single
// allocator pool were measured too, and cost too much time.

#include "Ranking/PageIndex.h"

#include "Base/Sites.h"
#include "Base/Text.h"
#include "BrowserData/Tabs.h"
#include "Ranking/PageWords.h"

#include <QSet>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

// Entries hold twice the page number in 32 bits.
constexpr std::size_t mostPages = std::size_t(1) << 31;
// The per-page counters are single bytes.
constexpr std::size_t mostTerms = 16;
constexpr qsizetype fewestQueryBytes = 3;

// Unsigned bytewise order, a word before every longer word that begins with it.
bool bytesLess(const QByteArray& a, const QByteArray& b) {
    const int order = std::memcmp(a.constData(), b.constData(), std::size_t(std::min(a.size(), b.size())));
    return order != 0 ? order < 0 : a.size() < b.size();
}

// A text as plain text order compares it: in normal form C, and whether all of it lies below
// the surrogates, where UTF-16 units already compare as Unicode scalars do.
struct PlainKey {
    QString text;
    bool belowSurrogates = true;
};

PlainKey plainKey(const QString& text) {
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
        return {text, true};
    PlainKey key{text.normalized(QString::NormalizationForm_C), true};
    key.belowSurrogates = std::all_of(key.text.begin(), key.text.end(), [](QChar c) { return c.unicode() < 0xD800; });
    return key;
}

// Unicode scalar order: surrogates (characters beyond U+FFFF) sort above U+E000..U+FFFF.
int scalarCompare(const PlainKey& a, const PlainKey& b) {
    if (a.belowSurrogates && b.belowSurrogates)
        return a.text.compare(b.text, Qt::CaseSensitive);
    const auto [left, right] = std::mismatch(a.text.begin(), a.text.end(), b.text.begin(), b.text.end());
    if (left == a.text.end())
        return right == b.text.end() ? 0 : -1;
    if (right == b.text.end())
        return 1;
    const auto lifted = [](char16_t c) { return c >= 0xD800 ? char16_t(c >= 0xE000 ? c - 0x800 : c + 0x2000) : c; };
    return lifted(left->unicode()) < lifted(right->unicode()) ? -1 : 1;
}

struct Latest {
    double time = 0;
    qint64 count = 0;
};

// Positions in ascending plain text order of the first texts, then of the second ones (when
// given). Each text is normalised once rather than at every comparison.
std::vector<std::size_t> plainOrder(const std::vector<const QString*>& firsts,
                                    const std::vector<const QString*>& seconds = {}) {
    std::vector<PlainKey> keys, thens;
    keys.reserve(firsts.size());
    for (const QString* text : firsts)
        keys.push_back(plainKey(*text));
    for (const QString* text : seconds)
        thens.push_back(plainKey(*text));
    std::vector<std::size_t> positions(firsts.size());
    for (std::size_t i = 0; i < positions.size(); ++i)
        positions[i] = i;
    std::sort(positions.begin(), positions.end(), [&](std::size_t a, std::size_t b) {
        if (const int order = scalarCompare(keys[a], keys[b]); order != 0)
            return order < 0;
        if (!thens.empty()) {
            if (const int order = scalarCompare(thens[a], thens[b]); order != 0)
                return order < 0;
        }
        // Texts equal in plain order but written differently still get one fixed order.
        if (*firsts[a] != *firsts[b])
            return *firsts[a] < *firsts[b];
        if (!seconds.empty() && *seconds[a] != *seconds[b])
            return *seconds[a] < *seconds[b];
        return a < b;
    });
    return positions;
}

// Most titles need no trimming, and then keep sharing the facts' text.
QString trimmedTitle(const QString& title) {
    if (title.isEmpty() || (!title.front().isSpace() && !title.back().isSpace()))
        return title;
    return Text::trimmed(title);
}

// A page is one title on one host; a pair stands for the host, U+0001 and the title joined.
using GroupKey = std::pair<QString, QString>;

template <typename Word>
void append(std::vector<Word>& to, const std::vector<Word>& words) {
    to.insert(to.end(), words.begin(), words.end());
}

// Times from browser files may be NaN, which no sort may meet; such a page counts as oldest.
double orderTime(double time) {
    return std::isnan(time) ? -std::numeric_limits<double>::infinity() : time;
}

}

namespace {

// Groups have a page's fields; words keeps their words: encodeHost turns a host's
// words into the form kept once per host, begin takes a new group's title, address and host
// words, addOther words that join a group later.
template <typename Group, typename Words>
std::vector<Group> groupPages(const Facts& facts, Words& words) {
    QHash<QString, Latest> latest;
    // Sized for the titled addresses rather than the visits, which name the same ones many times.
    latest.reserve(facts.titles.size());
    for (const Visit& visit : facts.visits) {
        Latest& entry = latest[visit.url];
        if (visit.time > entry.time)
            entry.time = visit.time;
        ++entry.count;
    }

    const qsizetype most = facts.titles.size() + facts.bookmarks.size();
    std::vector<Group> groups;
    groups.reserve(std::size_t(most));
    QHash<GroupKey, std::size_t> byKey;
    byKey.reserve(most);
    QHash<QString, std::size_t> byAddress;
    QHash<QString, typename Words::Host> wordsOfHost;
    // Host words are worked out once per host, and the pages of one host share its text.
    const auto knownHost = [&](const QString& host) {
        auto found = wordsOfHost.constFind(host);
        if (found == wordsOfHost.constEnd())
            found = wordsOfHost.insert(host, words.encodeHost(hostWords(host)));
        return found;
    };
    // A new page of one address; its words are given to words apart.
    const auto made = [](const QString& title, const QString& host, const QString& url, double last, qint64 visits,
                         bool bookmark) {
        Group group;
        group.title = title;
        group.host = host;
        group.url = url;
        group.last = last;
        group.visits = visits;
        group.addresses = 1;
        group.bookmarked = bookmark;
        return group;
    };
    const QString newTabHost = QString::fromLatin1(newTabPageHost);
    // The host a page can be listed under: none for an address without one or the new-tab page.
    const auto pageHost = [&](const QString& address) -> std::optional<QString> {
        auto host = hostOf(address);
        if (!host || host->isEmpty() || *host == newTabHost)
            return std::nullopt;
        return host;
    };

    // Only the addresses of bookmarks are ever looked up by address.
    QSet<QString> bookmarked;
    bookmarked.reserve(facts.bookmarks.size());
    for (const Bookmark& bookmark : facts.bookmarks)
        bookmarked.insert(bookmark.url);

    std::vector<const QString*> addresses, titles;
    addresses.reserve(std::size_t(facts.titles.size()));
    titles.reserve(std::size_t(facts.titles.size()));
    for (auto it = facts.titles.constBegin(); it != facts.titles.constEnd(); ++it) {
        addresses.push_back(&it.key());
        titles.push_back(&it.value());
    }
    for (const std::size_t position : plainOrder(addresses)) {
        const QString& address = *addresses[position];
        const QString& title = *titles[position];
        if (!address.startsWith(u"http"))
            continue;
        const auto visited = latest.constFind(address);
        if (visited == latest.constEnd())
            continue;
        const QString trimmed = trimmedTitle(title);
        if (trimmed.isEmpty())
            continue;
        const auto host = pageHost(address);
        if (!host || isSearchPage(address, title))
            continue;
        const GroupKey key{*host, trimmed};
        if (const auto found = byKey.constFind(key); found != byKey.constEnd()) {
            Group& group = groups[*found];
            // Addresses come in ascending order, so on equal times the smaller one stays.
            if (visited->time > group.last) {
                group.url = address;
                group.last = visited->time;
            }
            group.visits += visited->count;
            group.addresses += 1;
            words.addOther(group, *found, addressWords(address));
            if (bookmarked.contains(address))
                byAddress.insert(address, *found);
            continue;
        }
        const auto known = knownHost(*host);
        byKey.insert(key, groups.size());
        if (bookmarked.contains(address))
            byAddress.insert(address, groups.size());
        groups.push_back(made(trimmed, known.key(), address, visited->time, visited->count, false));
        words.begin(groups.back(), groups.size() - 1, pageWords(trimmed), addressWords(address), known.value());
    }

    std::vector<const QString*> urls, names;
    urls.reserve(std::size_t(facts.bookmarks.size()));
    names.reserve(std::size_t(facts.bookmarks.size()));
    for (const Bookmark& bookmark : facts.bookmarks) {
        urls.push_back(&bookmark.url);
        names.push_back(&bookmark.title);
    }
    for (const std::size_t position : plainOrder(urls, names)) {
        const Bookmark& bookmark = facts.bookmarks[qsizetype(position)];
        const auto host = pageHost(bookmark.url);
        if (!host)
            continue;
        const QString trimmed = trimmedTitle(bookmark.title);
        if (const auto found = byAddress.constFind(bookmark.url); found != byAddress.constEnd()) {
            Group& group = groups[*found];
            group.bookmarked = true;
            words.addOther(group, *found, pageWords(trimmed));
            continue;
        }
        const QString name = trimmed.isEmpty() ? *host : trimmed;
        const GroupKey key{*host, name};
        if (const auto found = byKey.constFind(key); found != byKey.constEnd()) {
            groups[*found].bookmarked = true;
            byAddress.insert(bookmark.url, *found);
            continue;
        }
        const Latest visited = latest.value(bookmark.url, Latest{bookmark.added, 0});
        const auto known = knownHost(*host);
        byKey.insert(key, groups.size());
        byAddress.insert(bookmark.url, groups.size());
        groups.push_back(made(name, known.key(), bookmark.url, visited.time, visited.count, true));
        words.begin(groups.back(), groups.size() - 1, pageWords(name), addressWords(bookmark.url), known.value());
    }
    return groups;
}

}

namespace {

// Each group's words in lists of its own.
struct ListedWords {
    using Host = std::vector<QByteArray>;

    static Host encodeHost(std::vector<QByteArray>&& words) { return std::move(words); }
    static void begin(PageGroup& group, std::size_t, std::vector<QByteArray>&& title, std::vector<QByteArray>&& address,
                      const Host& host) {
        group.titleWords = std::move(title);
        group.otherWords = std::move(address);
        append(group.otherWords, host);
    }
    static void addOther(PageGroup& group, std::size_t, std::vector<QByteArray>&& words) {
        append(group.otherWords, words);
    }
};

}

std::vector<PageGroup> pageGroups(const Facts& facts) {
    ListedWords words;
    return groupPages<PageGroup>(facts, words);
}

namespace {

// One page of a profile on its way into the index: what the page keeps and where its words are.
struct IndexGroup : PageSummary {
    // While grouping, its first word in FlatWords::entries; once numbered, its first entry in
    // ProfilePages::entries. A profile's entries, each held in memory, stay far below 2^32.
    std::uint32_t start = 0;
};

// A profile's words numbered as the grouping meets them, every group's words in one flat list:
// a group's words made with it follow one another, and the few that join an earlier group later
// are kept aside. Small lists of their own per group would cost far more than the words.
struct FlatWords {
    using Host = std::vector<std::uint32_t>;

    QHash<QByteArray, std::uint32_t> numbers;
    std::vector<QByteArray> words;                                  // the profile's distinct words
    std::vector<std::uint32_t> entries;                             // word number × 2, plus 1 for a title word
    std::vector<std::pair<std::uint32_t, std::uint32_t>> later;     // group, entry
    std::size_t newest = std::numeric_limits<std::size_t>::max();   // the group whose words end entries

    std::uint32_t number(QByteArray& word) {
        auto found = numbers.constFind(word);
        if (found == numbers.constEnd()) {
            // A profile's distinct words, each held in memory, stay far below 2^31.
            found = numbers.insert(word, std::uint32_t(words.size()));
            words.push_back(std::move(word));
        }
        return *found;
    }
    Host encodeHost(std::vector<QByteArray>&& hostWords) {
        Host encoded;
        encoded.reserve(hostWords.size());
        for (QByteArray& word : hostWords)
            encoded.push_back(number(word));
        return encoded;
    }
    void begin(IndexGroup& group, std::size_t position, std::vector<QByteArray>&& title,
               std::vector<QByteArray>&& address, const Host& host) {
        newest = position;
        group.start = std::uint32_t(entries.size());
        for (QByteArray& word : title)
            entries.push_back(number(word) * 2 + 1);
        for (QByteArray& word : address)
            entries.push_back(number(word) * 2);
        for (const std::uint32_t word : host)
            entries.push_back(word * 2);
    }
    void addOther(IndexGroup&, std::size_t position, std::vector<QByteArray>&& others) {
        for (QByteArray& word : others) {
            const std::uint32_t entry = number(word) * 2;
            if (position == newest)
                entries.push_back(entry);
            else
                later.emplace_back(std::uint32_t(position), entry);
        }
    }
};

// One profile's pages with their words numbered within the profile, so that the numbering of
// every profile's pages, which must run in order on one thread, only appends numbers.
struct ProfilePages {
    std::vector<IndexGroup> groups;          // each starting at its first entry
    std::vector<QByteArray> words;           // the profile's distinct words
    std::vector<std::uint32_t> entries;      // word number × 2, plus 1 for a title word
    std::vector<QString> sites;              // the profile's distinct sites
    std::vector<std::uint32_t> groupSites;   // each group's position in sites

    std::size_t end(std::size_t group) const {
        return group + 1 < groups.size() ? groups[group + 1].start : entries.size();
    }
};

// The profile's pages, each with its distinct words once, as a title word when it is one.
ProfilePages numbered(const Facts& facts) {
    ProfilePages out;
    std::vector<std::uint32_t> entries;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> later;
    {
        FlatWords flat;
        out.groups = groupPages<IndexGroup>(facts, flat);
        out.words = std::move(flat.words);
        entries = std::move(flat.entries);
        later = std::move(flat.later);
    }
    std::sort(later.begin(), later.end());

    // The entries are made at once, at most as many as the words met, rather than grown by
    // doubling; a word's entries sort next to each other, the title one last.
    out.entries.reserve(entries.size() + later.size());
    std::vector<std::uint32_t> words;
    auto joined = later.begin();
    for (std::size_t g = 0; g < out.groups.size(); ++g) {
        const std::size_t end = g + 1 < out.groups.size() ? out.groups[g + 1].start : entries.size();
        words.assign(entries.begin() + std::ptrdiff_t(out.groups[g].start), entries.begin() + std::ptrdiff_t(end));
        for (; joined != later.end() && joined->first == g; ++joined)
            words.push_back(joined->second);
        std::sort(words.begin(), words.end());
        out.groups[g].start = std::uint32_t(out.entries.size());
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (i + 1 == words.size() || words[i + 1] >> 1 != words[i] >> 1)
                out.entries.push_back(words[i]);
        }
    }
    std::vector<std::uint32_t>().swap(entries);
    decltype(later)().swap(later);

    QHash<QString, std::uint32_t> siteOfHost;
    QHash<QString, std::uint32_t> siteNumbers;
    out.groupSites.reserve(out.groups.size());
    for (const IndexGroup& group : out.groups) {
        auto site = siteOfHost.constFind(group.host);
        if (site == siteOfHost.constEnd()) {
            const QString name = siteOf(group.host);
            auto known = siteNumbers.constFind(name);
            if (known == siteNumbers.constEnd()) {
                known = siteNumbers.insert(name, std::uint32_t(out.sites.size()));
                out.sites.push_back(name);
            }
            site = siteOfHost.insert(group.host, *known);
        }
        out.groupSites.push_back(*site);
    }
    return out;
}

}

PageIndex::PageIndex(const std::vector<ProfilePtr>& profiles, const std::unordered_map<ProfilePtr, FactsPtr>& facts,
                     int threads) {
    std::vector<ProfilePages> prepared(profiles.size());
    {
        std::mutex lock;
        // A pool of its own, not the global one (the index build may run there) nor the ranking
        // build's: measured, grouping on threads whose allocator pools already hold the ranking
        // index raised the page index's peak by about 10 MiB.
        QThreadPool pool;
        pool.setMaxThreadCount(threads > 0 ? threads : std::max(1, QThread::idealThreadCount()));
        for (std::size_t slot = 0; slot < profiles.size(); ++slot) {
            const auto found = facts.find(profiles[slot]);
            if (found == facts.end() || !found->second)
                continue;
            const Facts* one = found->second.get();
            pool.start([one, slot, &prepared, &lock] {
                ProfilePages made;
                try {
                    made = numbered(*one);
                } catch (...) {
                    // A profile that cannot be grouped (out of memory, say) leaves the others whole.
                    made = {};
                }
                std::lock_guard guard(lock);
                prepared[slot] = std::move(made);
            });
        }
        pool.waitForDone();
    }

    std::size_t total = 0;
    for (const auto& one : prepared)
        total += one.groups.size();
    total = std::min(total, mostPages);
    pages_.reserve(total);
    pageSites_.reserve(total);

    // Numbering runs on this thread in profile order, so page numbers never depend on timing.
    // Each profile's words and sites are first given their numbers across all profiles.
    // Sized for the largest profile's words, the fewest there can be: profiles share most of
    // their words, and a table sized for the sum would spread them thinly over many times the
    // memory.
    std::size_t fewestWords = 0;
    for (const auto& one : prepared)
        fewestWords = std::max(fewestWords, one.words.size());
    QHash<QByteArray, std::uint32_t> wordPositions;
    wordPositions.reserve(qsizetype(fewestWords));
    std::vector<QByteArray> words;
    std::vector<std::size_t> counts;
    std::vector<std::vector<std::uint32_t>> globalWords(profiles.size()), globalSites(profiles.size());
    for (std::size_t slot = 0; slot < profiles.size(); ++slot) {
        ProfilePages& one = prepared[slot];
        std::vector<std::uint32_t>& global = globalWords[slot];
        global.resize(one.words.size());
        for (std::size_t i = 0; i < one.words.size(); ++i) {
            auto found = wordPositions.constFind(one.words[i]);
            if (found == wordPositions.constEnd()) {
                found = wordPositions.insert(one.words[i], std::uint32_t(words.size()));
                words.push_back(std::move(one.words[i]));
                counts.push_back(0);
            }
            global[i] = *found;
        }
        for (const std::uint32_t entry : one.entries)
            ++counts[global[entry >> 1]];
        for (const QString& site : one.sites) {
            auto known = siteNumbers_.constFind(site);
            if (known == siteNumbers_.constEnd())
                known = siteNumbers_.insert(site, std::uint32_t(siteNumbers_.size()));
            globalSites[slot].push_back(*known);
        }
    }
    // Postings are made at their final size rather than grown by doubling.
    std::vector<std::vector<std::uint32_t>> postings(words.size());
    for (std::size_t i = 0; i < words.size(); ++i)
        postings[i].reserve(counts[i]);
    for (std::size_t slot = 0; slot < profiles.size() && pages_.size() < mostPages; ++slot) {
        ProfilePages& one = prepared[slot];
        const std::vector<std::uint32_t>& global = globalWords[slot];
        for (std::size_t g = 0; g < one.groups.size(); ++g) {
            // Beyond this the entries would not fit; no real history comes near it.
            if (pages_.size() >= mostPages)
                break;
            const auto number = std::uint32_t(pages_.size());
            for (std::size_t e = one.groups[g].start; e < one.end(g); ++e)
                postings[global[one.entries[e] >> 1]].push_back(number * 2 + (one.entries[e] & 1));
            pageSites_.push_back(globalSites[slot][one.groupSites[g]]);
            IndexGroup& group = one.groups[g];
            pages_.push_back(Page{profiles[slot], std::move(group.title), std::move(group.url), std::move(group.host),
                                  group.last, group.visits, group.addresses, group.bookmarked});
        }
    }

    std::vector<std::uint32_t> order(words.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = std::uint32_t(i);
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return bytesLess(words[a], words[b]); });
    words_.reserve(order.size());
    postings_.reserve(order.size());
    for (const std::uint32_t i : order) {
        words_.push_back(std::move(words[i]));
        postings_.push_back(std::move(postings[i]));
    }
}

std::size_t PageIndex::lowerBound(const QByteArray& word) const {
    return std::size_t(std::lower_bound(words_.begin(), words_.end(), word, bytesLess) - words_.begin());
}

PageResults PageIndex::search(const QString& query, int limit, const std::optional<QString>& except) const {
    std::vector<QByteArray> terms = pageWords(query);
    if (terms.size() > mostTerms)
        terms.resize(mostTerms);
    qsizetype bytes = 0;
    for (const QByteArray& term : terms)
        bytes += term.size();
    if (terms.empty() || bytes < fewestQueryBytes)
        return PageResults::none();
    const std::size_t termCount = terms.size();

    // How many terms each page has matched so far, and how many of them in its title.
    std::vector<std::uint8_t> matched(pages_.size(), 0);
    std::vector<std::uint8_t> titled(pages_.size(), 0);
    std::vector<std::uint32_t> matches;
    for (std::size_t j = 0; j < termCount; ++j) {
        const QByteArray& term = terms[j];
        const auto before = std::uint8_t(j);
        const auto after = std::uint8_t(j + 1);
        const bool lastTerm = j + 1 == termCount;
        bool hit = false;
        for (std::size_t w = lowerBound(term); w < words_.size() && words_[w].startsWith(term); ++w) {
            for (const std::uint32_t entry : postings_[w]) {
                const std::uint32_t page = entry >> 1;
                if (matched[page] == before) {
                    matched[page] = after;
                    hit = true;
                    if (lastTerm)
                        matches.push_back(page);
                } else if (matched[page] != after) {
                    continue;
                }
                // A title count only grows while every earlier term was in the title too.
                if ((entry & 1) && titled[page] == before)
                    titled[page] = after;
            }
        }
        if (!hit)
            return PageResults::none();
    }

    if (except && termCount == 1) {
        if (const auto site = siteNumbers_.constFind(*except); site != siteNumbers_.constEnd())
            std::erase_if(matches, [&](std::uint32_t page) { return pageSites_[page] == *site; });
    }

    const auto first = [&](std::uint32_t a, std::uint32_t b) {
        const bool aTitled = titled[a] == termCount;
        const bool bTitled = titled[b] == termCount;
        if (aTitled != bTitled)
            return aTitled;
        const double aTime = orderTime(pages_[a].lastVisit);
        const double bTime = orderTime(pages_[b].lastVisit);
        if (aTime != bTime)
            return aTime > bTime;
        return a < b;
    };
    const std::size_t shown = std::min(matches.size(), std::size_t(std::max(0, limit)));
    if (shown > 0 && shown < matches.size())
        std::nth_element(matches.begin(), matches.begin() + std::ptrdiff_t(shown), matches.end(), first);
    std::sort(matches.begin(), matches.begin() + std::ptrdiff_t(shown), first);

    PageResults results;
    results.total = qint64(matches.size());
    results.pages.reserve(shown);
    for (std::size_t i = 0; i < shown; ++i)
        results.pages.push_back(pages_[matches[i]]);
    return results;
}
