/*
 * Reads seed lists from the folder named by BREVANTO_SEEDS; the parsed suffix list lives in a
 * function-local static, so its callers share one object.
 */
#include "Support/Seeds.h"

#include <QFile>

#include <gtest/gtest.h>

QByteArray seedFile(const QString& name) {
    QFile file(QStringLiteral(BREVANTO_SEEDS "/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(name);
    return file.readAll();
}

std::shared_ptr<Suffixes> seedSuffixes() {
    static const std::shared_ptr<Suffixes> list =
        std::make_shared<Suffixes>(Suffixes::fromBytes(seedFile(QStringLiteral("public_suffix_list.dat"))));
    return list;
}
