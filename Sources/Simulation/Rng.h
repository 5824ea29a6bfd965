#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace Simulation {

// The world's one source of chance (SplitMix64): the same seed gives the same world, so every
// builder takes the generator by reference and the order of its draws is part of what it makes.
struct Rng {
    std::uint64_t state = 0;

    // One step of SplitMix64.
    std::uint64_t next();
    // [0, 1) from the top 53 bits of one output.
    double fraction();
    // lo + output mod (hi - lo + 1), unevenness and all: the world depends on this mapping.
    // A reversed range gives lo; the step is taken either way.
    qint64 intIn(qint64 lo, qint64 hi);
    // items[output mod count]; an empty list gives a value-initialised element after one step.
    template <typename T>
    T pick(const std::vector<T>& items);
    // length user-perceived characters of alphabet, one output each; nothing is drawn for a
    // length below 1 or an empty alphabet.
    QString token(qsizetype length, QStringView alphabet);
    // The low byte of count consecutive outputs.
    QByteArray bytes(qsizetype count);
};

template <typename T>
T Rng::pick(const std::vector<T>& items) {
    const std::uint64_t x = next();
    if (items.empty())
        return T{};
    return items[std::size_t(x % items.size())];
}

}
