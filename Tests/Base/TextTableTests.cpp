#include "Base/TextTable.h"

#include <gtest/gtest.h>

TEST(TextTable, FindsOneEntryForEveryCopyOfAText) {
    TextTable<int> table;
    const QString first = QStringLiteral("https://a.example/x");
    const QString sameCopy = first;                                       // shares the characters
    const QString otherCopy = QString::fromUtf8("https://a.example/x");   // its own characters
    const QString other = QStringLiteral("https://b.example/");

    EXPECT_EQ(table.find(first), nullptr);
    table.set(first, 1);
    ASSERT_NE(table.find(sameCopy), nullptr);
    ASSERT_NE(table.find(otherCopy), nullptr);
    EXPECT_EQ(*table.find(otherCopy), 1);
    EXPECT_EQ(table.find(other), nullptr);
    EXPECT_EQ(table.find(QString::fromRawData(first.constData(), 9)), nullptr);   // fewer of the same characters

    table.set(otherCopy, 2);   // replaces the entry of the text, whichever copy names it
    EXPECT_EQ(*table.find(first), 2);
    EXPECT_EQ(*table.find(sameCopy), 2);
}

TEST(SameText, ComparesTextsNotCopies) {
    const QString a = QStringLiteral("docs.example");
    EXPECT_TRUE(sameText(a, a));
    EXPECT_TRUE(sameText(a, QString::fromUtf8("docs.example")));
    EXPECT_FALSE(sameText(a, QStringLiteral("mail.example")));
    EXPECT_FALSE(sameText(a, a.left(4)));
    EXPECT_TRUE(sameText(QString(), QStringLiteral("")));
}
