/*
 * Derives broken variants of a byte string by cutting it short, flipping bits and overwriting
 * short runs, then writes each one over the file a reader opens, runs the reader, and finally
 * writes the original bytes back.
 */
#include "Support/Damage.h"

#include <QFile>

#include <gtest/gtest.h>

#include <random>

QList<QByteArray> damagedCopies(const QByteArray& bytes) {
    QList<QByteArray> copies;
    if (bytes.isEmpty())
        return copies;
    const qsizetype size = bytes.size();
    // A 100-byte input gives copies of 0, 1, 14, 33, 50 and 99 bytes.
    for (qsizetype cut : {qsizetype(0), qsizetype(1), size / 7, size / 3, size / 2, size - 1})
        copies.append(bytes.left(std::max<qsizetype>(0, cut)));
    for (unsigned seed : {1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u}) {
        std::mt19937 random(seed);
        QByteArray flipped = bytes;
        // Seed 8 gives 1 + 8 % 5 = 4 flips, seed 5 gives one; mt19937 yields the same sequence
        // everywhere, so a failing copy can be made again.
        for (int i = 0; i < 1 + int(seed % 5); ++i) {
            const qsizetype at = qsizetype(random() % std::uint32_t(size));
            flipped[at] = char(flipped[at] ^ char(1u << (random() % 8)));
        }
        copies.append(flipped);
        // Large values in length fields are where readers go wrong: write 0xFF runs too.
        QByteArray saturated = bytes;
        const qsizetype at = qsizetype(random() % std::uint32_t(size));
        for (qsizetype i = at; i < std::min(size, at + 4); ++i)
            saturated[i] = char(0xFF);
        copies.append(saturated);
    }
    return copies;
}

void readDamagedCopies(const QString& path, const std::function<void()>& read) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray original = file.readAll();
    file.close();
    const auto put = [&](const QByteArray& bytes) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    };
    for (const QByteArray& damaged : damagedCopies(original)) {
        put(damaged);
        read();
    }
    put(original);
}
