/*
 * Fills what the panel shows for the home view and for a typed query, and predicts the profile for
 * a link. updateResults ranks a typed link by its URL and searches for other text; show then
 * replaces rows, headline and selection together, and page matches go below those rows. showHome
 * clears all of this and preselects the profile predicted for a link on the clipboard.
 */
#include "Store/Store.h"

#include "Base/Sites.h"
#include "Base/Text.h"
#include "Base/Url.h"

#include <algorithm>

namespace {

constexpr int pageLimit = 5;
constexpr qsizetype otherMatchCount = 4;

bool looksLikeLink(const QString& text) {
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

}

void Store::requestPanel() {
    emit showPanel();
}

void Store::requestSetup() {
    emit openSetup();
}

void Store::showHome() {
    reorder();
    pendingClose.reset();
    undone.reset();
    // Home first, so that emptying a search's text does not show home a second time.
    setMode(Modes::Home{});
    setQuery(QString());
    setChoices({});
    setOtherMatches({});
    setPagesFrom(std::nullopt);
    setMorePages(0);
    setHeadline(QString());
    setHeadlineSite(QString());
    setSelection(0);
    // With no choices set, the selection is a position in profiles_, so it is looked up only after
    // reorder has run.
    if (const auto link = clipboardURL()) {
        if (const ProfilePtr profile = predicted(*link)) {
            const auto at = std::find(profiles_.begin(), profiles_.end(), profile);
            if (at != profiles_.end())
                setSelection(int(at - profiles_.begin()));
        }
    }
    setHomeShown(homeShown_ + 1);
}

void Store::updateResults() {
    // With no text typed, the picker keeps its own rows; typing in it falls through and turns it
    // into a search.
    if (!index_ || (std::holds_alternative<Modes::Pick>(mode_) && query_.isEmpty()))
        return;
    const IndexPtr index = index_;   // what a hook below does cannot take it away mid-way
    const QString text = Text::trimmedHorizontal(query_);

    if (text.isEmpty()) {
        if (std::holds_alternative<Modes::Search>(mode_))
            showHome();
        // The list may have shrunk: with 3 profiles a selection of 5 becomes 2, and with none it
        // becomes 0.
        const int last = std::max(0, int(profiles_.size()) - 1);
        setSelection(std::min(selection_, last));
        return;
    }

    setMode(Modes::Search{});
    setFailed(nullptr);
    setPagesFrom(std::nullopt);
    setMorePages(0);

    if (looksLikeLink(text)) {
        show(index->forURL(text, open_), hostOf(text).value_or(QString()), tr("open link in…"), text);
        setOtherMatches({});
        return;
    }

    const QList<Service> found = index->search(text, open_);
    QStringList others;
    // The best match is shown in full, so the names start at the second and stop after four.
    for (const Service& service : found.mid(1, otherMatchCount))
        others.append(service.site);
    setOtherMatches(others);

    std::optional<QString> shownSite;
    if (!found.isEmpty()) {
        const Service& first = found.front();
        const QString headline =
            first.how.startsWith(QLatin1String("you ")) ? first.how : tr("matched by %1").arg(first.how);
        show(first, first.site, headline, std::nullopt);
        shownSite = first.site;
    } else {
        setChoices({});
        setHeadline(QString());
        setHeadlineSite(QString());
        setSelection(0);
    }

    if (!prefs_->pageSearch())
        return;
    const PageResults pages = index->pages(text, pageLimit, shownSite);
    if (pages.pages.empty())
        return;
    QList<Choice> rows = choices_;
    // Page rows start where the profile rows end: after 3 profile rows this is 3, and 0 when no
    // service matched.
    setPagesFrom(int(rows.size()));
    // With 12 matches and 5 returned, 7 are left to mention.
    setMorePages(int(std::max<qint64>(0, pages.total - qint64(pages.pages.size()))));
    for (const Page& page : pages.pages) {
        Choice row;
        row.profile = page.profile;
        row.url = page.url;
        row.page = page;
        rows.append(row);
    }
    setChoices(rows);
}

void Store::show(const Service& service, const QString& site, const QString& headline,
                 const std::optional<QString>& url) {
    QList<Choice> rows;
    for (const Candidate& candidate : service.candidates) {
        Choice row;
        row.profile = candidate.profile;
        // A typed link is opened as typed in whichever profile is picked; a search match uses the
        // candidate's own address.
        row.url = url.value_or(candidate.url);
        row.status = candidate.status;
        row.reasons = candidate.reasons;
        rows.append(row);
    }
    setChoices(rows);
    setHeadlineSite(site);
    setHeadline(headline);
    setSelection(0);
}

ProfilePtr Store::predicted(const QString& url) const {
    if (!index_)
        return nullptr;
    if (const auto host = hostOf(url)) {
        // A rule for the site wins over the ranking.
        if (const auto rule = prefs_->ruleProfile(siteOfHost(*host), index_->profiles()))
            return *rule;
    }
    const Service service = index_->forURL(url, open_);
    return service.candidates.isEmpty() ? nullptr : service.candidates.front().profile;
}

std::optional<QString> Store::clipboardURL() const {
    const std::optional<QString> held = testClipboard ? *testClipboard : pasteboardText;
    if (!held)
        return std::nullopt;
    const QString text = Text::trimmed(*held);
    if (!looksLikeLink(text) || !Url::parse(text))
        return std::nullopt;
    return text;
}
