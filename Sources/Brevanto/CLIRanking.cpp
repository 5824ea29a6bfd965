/*
 * Formats rankings that were computed beforehand and prints them line by line. A link report goes
 * from timings and the sign-in line, through the ranked service with its candidates and clicks, to
 * page matches and closing notes; the mode decides which of these appear. The order report stands
 * apart and lists the profiles with their usage. Both read the same index and set of open profiles
 * and share the column helpers, which measure text in graphemes so that widths and cuts agree.
 */
#include "Brevanto/CLI.h"

#include "Base/Dates.h"
#include "Base/Sites.h"
#include "Base/Text.h"
#include "BrowserData/OpenProfiles.h"
#include "Ranking/ProfileOrder.h"
#include "Ranking/SignInLinks.h"

#include <algorithm>

namespace CLI {
namespace {

using Clock = std::chrono::steady_clock;

// How many times the timed calls run, to report a warm average.
constexpr int timedRuns = 20;
// How far back the sign-in line looks for visitors of the link's site.
constexpr double signInWindow = 900;

// Converts to a floating-point count, so fractions survive: 1500 ms gives 1.5.
double seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

QString fixed(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

// Takes its own copy, so the caller's list keeps its order; profiles with equal labels stay in the
// order they came.
std::vector<ProfilePtr> sortedByLabel(std::vector<ProfilePtr> profiles) {
    std::stable_sort(profiles.begin(), profiles.end(),
                     [](const ProfilePtr& a, const ProfilePtr& b) { return Text::plainLess(a->label(), b->label()); });
    return profiles;
}

// The profiles a per-profile map has entries for.
template <typename Map>
std::vector<ProfilePtr> byLabel(const Map& map) {
    // Collects the keys alone; callers that need a value look it up in the same map, so their at()
    // finds the key.
    std::vector<ProfilePtr> profiles;
    for (const auto& [profile, value] : map)
        profiles.push_back(profile);
    return sortedByLabel(std::move(profiles));
}

// Prints nothing for a link that is not a sign-in link or has no host. Minutes are cut, not
// rounded: a visit 119 s ago shows as "1 min ago".
void signInLine(const Ranking& ranking, const QString& link, const Print& print) {
    if (!looksLikeSignInLink(link))
        return;
    const auto host = hostOf(link);
    if (!host)
        return;
    const QString site = siteOf(*host);
    QStringList visitors;
    for (const RecentVisitor& visitor : recentVisitors(ranking.index.profiles(), site, signInWindow))
        visitors << visitor.profile->label() + u' ' + QString::number(qint64(visitor.ago / 60))
                + QStringLiteral(" min ago");
    // The "15 min" here is signInWindow's 900 s written out by hand, so the two must change
    // together.
    print(QStringLiteral("sign-in link; on ") + site + QStringLiteral(" in the last 15 min: ")
          + (visitors.isEmpty() ? QStringLiteral("nobody") : visitors.join(QStringLiteral(", "))));
}

void serviceLines(const Service& service, const Print& print) {
    print(service.site + QStringLiteral(" — ") + service.how
          + (service.unsure() ? QStringLiteral("  (unsure: would ask)") : QString()));
    // Columns wide enough for every label and status, so that none is cut and they stay aligned.
    QStringList labels, statuses;
    for (const Candidate& candidate : service.candidates) {
        labels << candidate.profile->label();
        statuses << candidate.status;
    }
    // The minimums keep short lists at a steady width. Labels of 12 and 40 characters give a width
    // of 40, and the first is padded with 28 blanks; if none exceeds 34, the width is 34.
    const qsizetype labelWidth = columnWidth(labels, 34);
    const qsizetype statusWidth = columnWidth(statuses, 16);
    int position = 0;
    for (const Candidate& candidate : service.candidates) {
        print(QStringLiteral("  ") + QString::number(++position) + QStringLiteral(". ")
              + fitted(candidate.profile->label(), labelWidth) + u' ' + fitted(candidate.status, statusWidth) + u' '
              + candidate.url);
        // Printed even when there are no reasons, so each candidate takes exactly two lines.
        print(QStringLiteral("     ") + candidate.reasons.join(QStringLiteral(", ")));
    }
}

// What a click on the link inside each open profile would do.
void clickLines(const Ranking& ranking, const Service& service, bool followPath, const Print& print) {
    for (const ProfilePtr& profile : sortedByLabel(ranking.index.profiles())) {
        if (!ranking.open.count(profile))
            continue;
        const Service::Decision decision = service.decide(profile, followPath);
        QString line = QStringLiteral("  clicked in ") + profile->label();
        // Whatever is not a Stay is read as a Move, and std::get throws for anything else; another
        // kind of decision would need its own branch here.
        if (const auto* stay = std::get_if<Service::Stay>(&decision))
            line += QStringLiteral(": stays, ") + stay->reason;
        else
            line += QStringLiteral(": moves to ") + std::get<Service::Move>(decision).candidate.profile->label();
        print(line);
    }
}

// The visited pages that match the text, beside the site the first service already shows.
PageResults pageLines(const Ranking& ranking, const QString& text, const std::optional<QString>& except,
                      const Print& print) {
    // The same query is repeated and the last result is the one shown; the others serve the timing
    // alone.
    PageResults result;
    const auto before = Clock::now();
    for (int run = 0; run < timedRuns; ++run)
        result = ranking.index.pages(text, 5, except);
    // Seconds to milliseconds, then shared among the runs: 0.004 s for 20 runs is 0.2 ms per
    // query.
    const double perQuery = seconds(Clock::now() - before) * 1000 / timedRuns;

    if (result.total > 0)
        print(QStringLiteral("Pages with “") + text + QStringLiteral("”:"));
    int position = 0;
    for (const Page& page : result.pages) {
        // A page without visits is listed as a bookmark, with no date; a visited page shows its
        // last visit and mentions the bookmark beside it.
        const QString note = page.visits != 0
            ? Dates::abbreviated(page.lastVisit) + (page.bookmarked ? QStringLiteral(" · bookmarked") : QString())
            : QStringLiteral("bookmark");
        print(QStringLiteral("  ") + QString::number(++position) + QStringLiteral(". ") + page.title
              + (page.addresses >= 2
                     ? QStringLiteral("  (") + QString::number(page.addresses) + QStringLiteral(" pages)")
                     : QString()));
        print(QStringLiteral("     ") + page.profile->label() + QStringLiteral(" · ") + note + QStringLiteral(" · ")
              + page.url);
    }
    // The total may exceed the pages listed: 12 matches with 5 listed print "and 7 more".
    if (result.total > qint64(result.pages.size()))
        print(QStringLiteral("  and ") + QString::number(result.total - qint64(result.pages.size()))
              + QStringLiteral(" more"));
    // An index without page statistics leaves this line out.
    if (const auto stats = ranking.index.pageStats()) {
        print(QStringLiteral("page search: ") + counted(stats->pages, u"page", u"pages") + QStringLiteral(", ")
              + counted(stats->words, u"word", u"words") + QStringLiteral(", built in ")
              + fixed(stats->seconds * 1000, 0) + QStringLiteral(" ms; ") + fixed(perQuery, 3)
              + QStringLiteral(" ms per query"));
    }
    // Handed back so that linkReport can tell from the total whether anything matched.
    return result;
}

// What the index could not read or had to make up, the open profiles and the whole time.
void closingLines(const Ranking& ranking, const Print& print) {
    const Index& index = ranking.index;
    // The index keeps these in no order; by label, so that runs compare.
    for (const ProfilePtr& profile : byLabel(index.unreadable()))
        print(QStringLiteral("Couldn't read ") + counted(index.unreadable().at(profile).size(), u"file", u"files")
              + QStringLiteral(" of ") + profile->label());
    for (const ProfilePtr& profile : byLabel(index.historyStopped()))
        print(profile->label() + QStringLiteral(" stopped saving history on ")
              + Dates::abbreviated(index.historyStopped().at(profile)));
    for (const ProfilePtr& profile : byLabel(index.fromTabs()))
        print(counted(index.fromTabs().at(profile), u"visit came", u"visits came") + QStringLiteral(" to ")
              + profile->label() + QStringLiteral(" from its saved tabs, not in its history"));

    QStringList open;
    for (const ProfilePtr& profile : byLabel(ranking.open))
        open << profile->label();
    print(QStringLiteral("Open: ") + (open.isEmpty() ? QStringLiteral("none") : open.join(QStringLiteral(", "))));
    // Counted from the start of the mode, so it covers discovery, the index build and, in a link
    // report, the repeated timing runs as well.
    print(counted(qint64(index.profiles().size()), u"profile", u"profiles") + QStringLiteral(" in ")
          + fixed(seconds(Clock::now() - ranking.start), 2) + u's');
}

}

// Counts graphemes, not UTF-16 units, so a letter with a combining accent takes one column. At
// width 6, "Work" gains two blanks and "Personal" becomes "Person".
QString fitted(QStringView text, qsizetype width) {
    const qsizetype length = Text::graphemeCount(text);
    if (length > width)
        return Text::leftGraphemes(text, width);
    return text.toString() + QString(width - length, u' ');
}

// An empty list gives the minimum. It measures as fitted does, so a width taken from here never
// cuts one of the same texts.
qsizetype columnWidth(const QStringList& texts, qsizetype least) {
    qsizetype width = least;
    for (const QString& text : texts)
        width = std::max(width, Text::graphemeCount(text));
    return width;
}

void orderReport(const Ranking& ranking, const QString& argument, double now, double offset, const Print& print) {
    // An empty or unknown order falls back to smart.
    const ProfileOrder order = profileOrderFromRaw(argument).value_or(ProfileOrder::smart);
    const auto& usage = ranking.index.usage();
    // The same now and offset go into the sorting and into the printed fit, so the figures belong
    // to the moment the list was ordered for.
    const std::vector<ProfilePtr> list = ordered(ranking.index.profiles(), order, usage, ranking.open, now, offset);
    if (list.empty()) {
        print(QStringLiteral("No browser profiles were found."));
        return;
    }
    int position = 0;
    for (const ProfilePtr& profile : list) {
        // A profile without recorded usage has no entry; it is still listed, with the figures of a
        // default Usage.
        const auto found = usage.find(profile);
        const Usage used = found != usage.end() ? found->second : Usage();
        // Padding the number to two places lines up " 9." with "10.".
        print(QString::number(++position).rightJustified(2, u' ') + QStringLiteral(". ") + profile->label()
              + QStringLiteral("  fit now ") + fixed(used.fit(now, offset), 2) + QStringLiteral(" · total ")
              + fixed(used.total, 1) + QStringLiteral(" · last ")
              + (used.last > 0 ? Dates::abbreviated(used.last) : QStringLiteral("never"))
              + (ranking.open.count(profile) ? QStringLiteral(" · open") : QString()));
    }
}

void linkReport(const Ranking& ranking, const QString& mode, const QString& argument, bool followPath,
                const Print& print) {
    const bool route = mode == QStringLiteral("--route");
    const bool find = mode == QStringLiteral("--find");
    const Index& index = ranking.index;

    if (route) {
        // Warm figures: the index is ready, so this is the cost of ranking one link.
        const auto before = Clock::now();
        // These results are thrown away; the ranking that gets printed is computed again below.
        for (int run = 0; run < timedRuns; ++run)
            (void)index.forURL(argument, ranking.open);
        // One reading ends the first measurement and starts the second, so no time falls between
        // them.
        const auto ranked = Clock::now();
        for (int run = 0; run < timedRuns; ++run)
            (void)openProfiles(ranking.browsers);
        const auto checked = Clock::now();
        // The index figure is measured from the start of the mode, so browser discovery is
        // included in it.
        print(QStringLiteral("warm route: ") + fixed(seconds(ranked - before) * 1000 / timedRuns, 1)
              + QStringLiteral(" ms per link (background open-profile check: ")
              + fixed(seconds(checked - ranked) * 1000 / timedRuns, 0) + QStringLiteral(" ms), index build ")
              + fixed(seconds(ranking.indexTime - ranking.start), 2) + u's');
        signInLine(ranking, argument, print);
    }

    QList<Service> services;
    // Search may find several services or none, and the first is taken; any other mode ranks the
    // link itself and gets exactly one service.
    if (find) {
        const QList<Service> found = index.search(argument, ranking.open);
        if (!found.isEmpty())
            services << found.front();
    } else {
        services << index.forURL(argument, ranking.open);
    }
    for (const Service& service : services) {
        serviceLines(service, print);
        if (route)
            clickLines(ranking, service, followPath, print);
    }

    qint64 pagesFound = 0;
    if (find) {
        const std::optional<QString> except = services.isEmpty() ? std::nullopt : std::optional(services.front().site);
        pagesFound = pageLines(ranking, argument, except, print).total;
    }
    // Can appear only for "--find", since the other branch above always adds a service.
    if (services.isEmpty() && pagesFound == 0)
        print(QStringLiteral("Nothing matches “") + argument + QStringLiteral("”."));
    closingLines(ranking, print);
}

}
