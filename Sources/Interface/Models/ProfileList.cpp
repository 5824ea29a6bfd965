/*
 * Turns the store's profiles into flat rows and serves them to a view by role. Each sync builds a
 * whole new set of rows and gives it to the base class's apply, with the profile's key as a row's
 * identity. Reads use only these rows, so a change in the store shows here after the next sync and
 * not before.
 */
#include "Interface/Models/ProfileList.h"

#include "Interface/Controls/ProfileValue.h"
#include "Store/Store.h"

int ProfileList::rowCount(const QModelIndex& parent) const {
    // A valid parent is itself a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ProfileList::data(const QModelIndex& index, int role) const {
    // An index outside the rows gives an empty value instead of reading past the vector.
    if (!index.isValid() || index.row() < 0 || size_t(index.row()) >= rows_.size())
        return {};
    const Row& row = rows_[size_t(index.row())];
    switch (role) {
    case ProfileRole:
        return QVariant::fromValue(ProfileValue(row.profile));
    case KeyRole:
        return row.key;
    case NameRole:
        return row.name;
    case BrowserNameRole:
        return row.browserName;
    case EmailRole:
        return row.email;
    case IsOpenRole:
        return row.isOpen;
    case GuessRole:
        return row.guess;
    default:
        return {};
    }
}

QHash<int, QByteArray> ProfileList::roleNames() const {
    return {
        {ProfileRole, "profile"}, {KeyRole, "key"},       {NameRole, "name"},   {BrowserNameRole, "browserName"},
        {EmailRole, "email"},     {IsOpenRole, "isOpen"}, {GuessRole, "guess"},
    };
}

void ProfileList::sync(const Store& store) {
    std::vector<Row> next;
    next.reserve(store.profiles().size());
    for (const ProfilePtr& profile : store.profiles()) {
        // Null entries get no row, so there can be fewer rows than the store has profiles.
        if (!profile)
            continue;
        Row row;
        row.profile = profile;
        row.key = profile->key();
        row.name = profile->name();
        row.browserName = profile->browser().name();
        row.email = profile->email();
        row.isOpen = store.open().count(profile) > 0;
        row.guess = store.isGuess(profile);
        next.push_back(std::move(row));
    }
    apply(rows_, std::move(next), [](const Row& row) { return row.key; });
}

int ProfileList::rowOf(const QString& key) const {
    for (size_t at = 0; at < rows_.size(); ++at) {
        if (rows_[at].key == key)
            return int(at);
    }
    return -1;
}
