#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QtQml/qqmlregistration.h>

#include <algorithm>
#include <utility>
#include <vector>

// A list the views show whose rows keep their identity by a key: a new list is applied in place,
// rows that left removed, rows that stayed moved and changed where they differ, new rows inserted,
// so that a view keeps the delegates (and their hover) of rows that stay. Main thread only.
class KeyedListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;

    int count() const { return rowCount(); }

signals:
    void countChanged();

protected:
    // Brings rows to next (keys are meant to be unique; a repeated one still ends in next's rows), with the model's signals for every step.
    template <typename Row, typename KeyOf>
    void apply(std::vector<Row>& rows, std::vector<Row> next, KeyOf keyOf);
};

template <typename Row, typename KeyOf>
void KeyedListModel::apply(std::vector<Row>& rows, std::vector<Row> next, KeyOf keyOf) {
    const int before = int(rows.size());
    QHash<decltype(keyOf(next.front())), int> wanted;
    wanted.reserve(qsizetype(next.size()));
    for (const Row& row : next)
        wanted.insert(keyOf(row), 0);

    for (int at = int(rows.size()) - 1; at >= 0; --at) {
        if (wanted.contains(keyOf(rows[size_t(at)])))
            continue;
        beginRemoveRows({}, at, at);
        rows.erase(rows.begin() + at);
        endRemoveRows();
    }

    for (int at = 0; at < int(next.size()); ++at) {
        Row& want = next[size_t(at)];
        const auto key = keyOf(want);
        if (at < int(rows.size()) && keyOf(rows[size_t(at)]) == key) {
            if (!(rows[size_t(at)] == want)) {
                rows[size_t(at)] = std::move(want);
                emit dataChanged(index(at), index(at));
            }
            continue;
        }
        const auto found =
            std::find_if(rows.begin() + at, rows.end(), [&](const Row& row) { return keyOf(row) == key; });
        if (found == rows.end()) {
            beginInsertRows({}, at, at);
            rows.insert(rows.begin() + at, std::move(want));
            endInsertRows();
            continue;
        }
        const int from = int(found - rows.begin());
        beginMoveRows({}, from, from, {}, at);
        std::rotate(rows.begin() + at, found, found + 1);
        endMoveRows();
        if (!(rows[size_t(at)] == want)) {
            rows[size_t(at)] = std::move(want);
            emit dataChanged(index(at), index(at));
        }
    }

    // A key given twice leaves rows behind the last wanted one.
    if (rows.size() > next.size()) {
        beginRemoveRows({}, int(next.size()), int(rows.size()) - 1);
        rows.erase(rows.begin() + qsizetype(next.size()), rows.end());
        endRemoveRows();
    }
    if (int(rows.size()) != before)
        emit countChanged();
}
