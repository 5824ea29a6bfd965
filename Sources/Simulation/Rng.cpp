/*
 * A SplitMix64 generator: next() advances the one shared state, and the other methods shape its
 * outputs. The same starting state and the same calls give the same results.
 */
#include "Simulation/Rng.h"

#include <QTextBoundaryFinder>

namespace Simulation {

std::uint64_t Rng::next() {
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double Rng::fraction() {
    // Keeps the top 53 bits, as many as a double holds exactly, so the result can be 0 but never
    // 1.
    return double(next() >> 11) * 0x1.0p-53;
}

qint64 Rng::intIn(qint64 lo, qint64 hi) {
    // Drawn before the range test, so an empty range uses up one output too. For 8 to 10, x = 7
    // gives 7 % 3 = 1 and thus 9.
    const std::uint64_t x = next();
    if (hi < lo)
        return lo;
    // Unsigned arithmetic keeps even the widest range defined; a count of 0 means all 2^64.
    const std::uint64_t count = std::uint64_t(hi) - std::uint64_t(lo) + 1;
    const std::uint64_t offset = count == 0 ? x : x % count;
    return qint64(std::uint64_t(lo) + offset);
}

QString Rng::token(qsizetype length, QStringView alphabet) {
    if (length < 1 || alphabet.isEmpty())
        return {};
    // Characters as the reader sees them, so a multi-unit one is drawn whole.
    std::vector<QStringView> characters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, alphabet.toString());
    qsizetype start = 0;
    // The finder returns -1 past the end, which ends the loop.
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        characters.push_back(alphabet.mid(start, end - start));
        start = end;
    }
    QString out;
    for (qsizetype i = 0; i < length; ++i)
        out += characters[std::size_t(next() % characters.size())];
    return out;
}

QByteArray Rng::bytes(qsizetype count) {
    QByteArray out;
    for (qsizetype i = 0; i < count; ++i)
        out.append(char(next() & 0xFF));
    return out;
}

}
