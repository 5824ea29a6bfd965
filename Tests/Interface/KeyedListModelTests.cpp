/*
 * Checks that KeyedListModel turns one list of rows into another by inserting, removing, moving
 * and changing rows, so that a view keeps the rows that stay. Rows is a small model built on it
 * whose set() hands the new list to apply(). The tests fill it, attach CheckedModel and signal
 * spies, and then make the one change under test, so the signals of the first filling aren't
 * counted.
 */
#include "Interface/CheckedModel.h"
#include "Interface/Models/KeyedListModel.h"

#include <QSignalSpy>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A key and a value: the key keeps the row, the value changes in place.
struct Row {
    QString key;
    int value = 0;
    // Takes in the value as well as the key, so two rows with the same key can still differ.
    bool operator==(const Row&) const = default;
};

class Rows : public KeyedListModel {
public:
    using KeyedListModel::KeyedListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::DisplayRole)
            return {};
        const Row& row = rows_[size_t(index.row())];
        return row.key + u'=' + QString::number(row.value);
    }
    void set(std::vector<Row> next) {
        // apply() gets the model's own list and the wanted one, with a function that names a row's
        // key. Rows are matched by that key, so a new value under an old key is a change in place.
        apply(rows_, std::move(next), [](const Row& row) { return row.key; });
    }
    // Reads through index() and data(), as a view does, so it checks what the model gives out and
    // not just what it holds.
    QStringList shown() const {
        QStringList texts;
        for (int at = 0; at < rowCount(); ++at)
            texts.append(index(at).data().toString());
        return texts;
    }

private:
    std::vector<Row> rows_;
};

// One row for each character, all with the same value: rows("abc", 1) gives a=1, b=1, c=1. An
// empty string gives no rows.
std::vector<Row> rows(const char* keys, int value = 0) {
    std::vector<Row> made;
    for (const char* at = keys; *at; ++at)
        made.push_back(Row{QString(QChar(*at)), value});
    return made;
}

}

TEST(KeyedListModel, EveryChangeKeepsTheModelSound) {
    const struct {
        const char* what;
        std::vector<Row> from;
        std::vector<Row> to;
    } cases[] = {
        {"from nothing", {}, rows("abc")},
        {"to nothing", rows("abc"), {}},
        {"the same", rows("abc"), rows("abc")},
        {"reversed", rows("abcde"), rows("edcba")},
        {"the last to the front", rows("abcd"), rows("dabc")},
        {"the first to the end", rows("abcd"), rows("bcda")},
        {"some leave, some come, the rest move", rows("abcdef"), rows("fxbyd")},
        {"all replaced", rows("abc"), rows("xyz")},
        {"values change in place", rows("abc", 1), rows("abc", 2)},
        {"moved and changed", rows("abc", 1), std::vector<Row>{{"c", 2}, {"a", 1}, {"b", 3}}},
        {"a key given twice", rows("ab"), rows("abab")},
        {"a key given twice, from nothing", {}, std::vector<Row>{{"a", 1}, {"a", 2}}},
        {"a key held twice", rows("aab"), rows("ab")},
    };
    for (const auto& c : cases) {
        Rows model;
        model.set(c.from);
        const CheckedModel checked(&model);
        QSignalSpy counted(&model, &KeyedListModel::countChanged);
        model.set(c.to);
        EXPECT_TRUE(checked.failures().isEmpty()) << c.what << ": " << checked.failures().join("; ").toStdString();
        EXPECT_EQ(model.count(), int(c.to.size())) << c.what;
        // The signal is about the number of rows, not their content: replacing abc with xyz leaves
        // 3 rows and gives none, while ab to abab goes from 2 to 4 and gives one, not one per row.
        EXPECT_EQ(counted.count(), c.from.size() == c.to.size() ? 0 : 1) << c.what;
        QStringList wanted;
        // Built straight from the target list, so a key given twice must appear twice, in the
        // order given.
        for (size_t at = 0; at < c.to.size(); ++at)
            wanted.append(c.to[at].key + u'=' + QString::number(c.to[at].value));
        EXPECT_EQ(model.shown(), wanted) << c.what;
    }
}

TEST(KeyedListModel, RowsThatStayAreNeverRemovedOrReset) {
    Rows model;
    model.set(rows("abcde"));
    const CheckedModel checked(&model);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The order changes throughout, and c alone gets a new value, 5 in place of 0. Moves must
    // account for the order without removing a row or resetting the model.
    model.set(std::vector<Row>{{"e", 0}, {"c", 5}, {"a", 0}, {"b", 0}, {"d", 0}});
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(changed.count(), 1) << "only the row whose value changed";
    // The first argument of dataChanged is the first changed index. Row 1 is where c stands in the
    // new order; in the old one it stood at row 2.
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(model.shown(), QStringList({"e=0", "c=5", "a=0", "b=0", "d=0"}));
    EXPECT_TRUE(checked.failures().isEmpty()) << checked.failures().join("; ").toStdString();
}
