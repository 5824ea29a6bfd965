#pragma once

#include <QHash>
#include <QString>

#include <cstddef>
#include <vector>

// Whether two texts are equal, without comparing their characters when both are one copy.
inline bool sameText(const QString& a, const QString& b) {
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

// Entries worked out once per text, for the few addresses and hosts a history names many times
// over. The readers give every visit of an address the same copy of its text, so a copy met
// before is found by where its characters lie, without hashing or comparing them; a copy met for
// the first time is found by its text. Only for texts that stay alive and unchanged while the
// table is in use.
template <typename T>
class TextTable {
public:
    // The text's entry, or nullptr when none is set; valid until the next set.
    T* find(const QString& text) {
        if (const auto copy = copies_.constFind(Copy{text.constData(), text.size()}); copy != copies_.constEnd())
            return &entries_[*copy];
        const auto known = texts_.constFind(text);
        if (known == texts_.constEnd())
            return nullptr;
        copies_.insert(Copy{text.constData(), text.size()}, *known);
        return &entries_[*known];
    }

    // Makes or replaces the text's entry; the reference is valid until the next set.
    T& set(const QString& text, T entry) {
        auto known = texts_.constFind(text);
        if (known == texts_.constEnd()) {
            known = texts_.insert(text, entries_.size());
            entries_.push_back(std::move(entry));
        } else {
            entries_[*known] = std::move(entry);
        }
        copies_.insert(Copy{text.constData(), text.size()}, *known);
        return entries_[*known];
    }

private:
    struct Copy {
        const QChar* data = nullptr;
        qsizetype size = 0;
        bool operator==(const Copy&) const = default;
        friend size_t qHash(const Copy& copy, size_t seed) { return qHashMulti(seed, copy.data, copy.size); }
    };
    QHash<Copy, std::size_t> copies_;
    QHash<QString, std::size_t> texts_;
    std::vector<T> entries_;
};
