#pragma once

#include "Interface/Models/KeyedListModel.h"
#include "Store/Choice.h"

#include <vector>

class Store;

// The store's choices as the search results show them, one row per choice keyed by its id, with
// the texts of its row worked out (reasonLine, the address without scheme, a page's detail line)
// and whether its profile failed to open, ranks by a guess or is open now.
class ChoiceList : public KeyedListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role {
        ChoiceRole = Qt::UserRole + 1,
        ProfileRole,
        NameRole,
        BrowserNameRole,
        StatusRole,
        ReasonsRole,
        AddressRole,
        IsPageRole,
        TitleRole,
        DetailRole,
        FailedRole,
        GuessRole,
        EmailRole,
        OpenRole,
        BriefReasonsRole,
    };

    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Applies the store's choices as they are now; a page's age is worded against now.
    void sync(const Store& store, double now);
    const Choice* at(int row) const;

private:
    struct Row {
        Choice choice;
        QString key;
        QString name;
        QString browserName;
        QString status;
        QString reasons;
        QString address;
        bool isPage = false;
        QString title;
        QString detail;
        bool failed = false;
        bool guess = false;
        QString email;
        bool open = false;      // the profile has a window open now
        QString briefReasons;   // the first two reasons, as a card shows them
        // Rows of one key differ only in what they show.
        bool operator==(const Row& other) const;
    };
    std::vector<Row> rows_;
};
