#pragma once

#include "BrowserData/Profile.h"
#include "Interface/Models/KeyedListModel.h"

#include <vector>

class Store;

// The store's profiles in display order, one row per profile keyed by its key (stable across
// refreshes), with whether it is open and whether its ranking is a guess.
class ProfileList : public KeyedListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role {
        ProfileRole = Qt::UserRole + 1,
        KeyRole,
        NameRole,
        BrowserNameRole,
        EmailRole,
        IsOpenRole,
        GuessRole,
    };

    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Applies the store's profiles as they are now.
    void sync(const Store& store);
    // The row of the profile with that key; -1 for none.
    Q_INVOKABLE int rowOf(const QString& key) const;

private:
    struct Row {
        ProfilePtr profile;
        QString key;
        QString name;
        QString browserName;
        QString email;
        bool isOpen = false;
        bool guess = false;
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> rows_;
};
