/*
 * Turns the store's choices into rows of finished texts and flags and serves them to the views by
 * role. sync() builds a complete new list and hands it to the base class's apply(), which matches
 * old and new rows by key and uses Row's comparison to tell which kept rows changed. Between two
 * calls of sync() the rows stay as they are, whatever happens in the store.
 */
#include "Interface/Models/ChoiceList.h"

#include "Interface/Controls/ProfileValue.h"
#include "Interface/Models/ChoiceValue.h"
#include "Interface/Panel/RowTexts.h"
#include "Store/Store.h"

// A row that compares equal is kept along with its old choice, so a field added to Row for the
// views must be compared here too, or its change alone never reaches them.
bool ChoiceList::Row::operator==(const Row& other) const {
    return key == other.key && choice.profile == other.choice.profile && name == other.name
        && browserName == other.browserName && status == other.status && reasons == other.reasons
        && address == other.address && isPage == other.isPage && title == other.title && detail == other.detail
        && failed == other.failed && guess == other.guess && email == other.email && open == other.open
        && briefReasons == other.briefReasons;
}

int ChoiceList::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ChoiceList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || size_t(index.row()) >= rows_.size())
        return {};
    const Row& row = rows_[size_t(index.row())];
    switch (role) {
    case ChoiceRole:
        return QVariant::fromValue(ChoiceValue(row.choice));
    case ProfileRole:
        return QVariant::fromValue(ProfileValue(row.choice.profile));
    case NameRole:
        return row.name;
    case BrowserNameRole:
        return row.browserName;
    case StatusRole:
        return row.status;
    case ReasonsRole:
        return row.reasons;
    case AddressRole:
        return row.address;
    case IsPageRole:
        return row.isPage;
    case TitleRole:
        return row.title;
    case DetailRole:
        return row.detail;
    case FailedRole:
        return row.failed;
    case GuessRole:
        return row.guess;
    case EmailRole:
        return row.email;
    case OpenRole:
        return row.open;
    case BriefReasonsRole:
        return row.briefReasons;
    default:
        return {};
    }
}

// A delegate can read a role by name only if it has an entry here and a case in data().
QHash<int, QByteArray> ChoiceList::roleNames() const {
    return {
        {ChoiceRole, "choice"},
        {ProfileRole, "profile"},
        {NameRole, "name"},
        {BrowserNameRole, "browserName"},
        {StatusRole, "status"},
        {ReasonsRole, "reasons"},
        {AddressRole, "address"},
        {IsPageRole, "isPage"},
        {TitleRole, "title"},
        {DetailRole, "detail"},
        {FailedRole, "failed"},
        {GuessRole, "guess"},
        {EmailRole, "email"},
        {OpenRole, "open"},
        {BriefReasonsRole, "briefReasons"},
    };
}

void ChoiceList::sync(const Store& store, double now) {
    std::vector<Row> next;
    next.reserve(size_t(store.choices().size()));
    for (const Choice& choice : store.choices()) {
        Row row;
        row.choice = choice;
        row.key = choice.id.toString(QUuid::WithoutBraces);
        // A choice without a profile keeps empty names and is not open; the failed test below also
        // needs a non-empty store.failed(), so two empty profiles don't count as a match.
        if (choice.profile) {
            row.name = choice.profile->name();
            row.browserName = choice.profile->browser().name();
            row.email = choice.profile->email();
            row.open = store.open().count(choice.profile) > 0;
        }
        row.status = choice.status;
        row.reasons = RowTexts::reasonLine(choice);
        row.briefReasons = RowTexts::reasonLine(choice, 2);
        row.address = choice.url ? RowTexts::address(*choice.url) : QString();
        if (choice.page) {
            row.isPage = true;
            row.title = choice.page->title;
            row.detail = RowTexts::pageDetail(*choice.page, now);
        }
        // The same profile object, not one of the same name or key.
        row.failed = store.failed() && store.failed() == choice.profile;
        row.guess = store.isGuess(choice.profile);
        next.push_back(std::move(row));
    }
    // With rows A, B, C and a new list C, A, D, B is removed, C moves to the front, A stays and D
    // is inserted last; the count is 3 again, so countChanged() is not emitted.
    apply(rows_, std::move(next), [](const Row& row) { return row.key; });
}

// The pointer leads into rows_ and holds only until the next sync(); a row out of range gives
// null.
const Choice* ChoiceList::at(int row) const {
    return row >= 0 && size_t(row) < rows_.size() ? &rows_[size_t(row)].choice : nullptr;
}
