#include "Platform/ProcessTable.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST(ProcessTable, ParentReadAfterTheLastBracket) {
    const struct {
        QByteArray stat;
        qint32 parent;
    } cases[] = {
        {"1234 (bash) S 999 1234 1234 0", 999},
        {"1234 (a) b) (c) R 42 1 1", 42},   // a name holding brackets and spaces
        {"1234 (x) S", 0},
        {"1234 (x) S notanumber 1", 0},
        {"no brackets", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProcessTables::parentInStat(c.stat), c.parent) << c.stat.constData();
}

TEST(ProcessTable, ShellNamesFromTheShellsFile) {
    const QString text = "# /etc/shells: valid login shells\n/bin/sh\r\n/usr/bin/bash\n\n/usr/local/bin/fish \n"
                         "bin/relative\x0b/opt/zsh\xe2\x80\xa8/bin/dash";
    EXPECT_EQ(ProcessTables::shellNames(text, "/home/me/bin/nu"),
              QSet<QString>({"sh", "bash", "fish ", "zsh", "dash", "nu"}));
    EXPECT_EQ(ProcessTables::shellNames({}, {}), QSet<QString>());
}

TEST(ProcessTable, TheRunningSystem) {
    const auto& table = ProcessTable::system();
    const qint32 self = qint32(::getpid());
    EXPECT_EQ(table.parent(self), qint32(::getppid()));
    EXPECT_TRUE(table.name(self) && !table.name(self)->isEmpty() && !table.name(self)->contains('/'));
    EXPECT_TRUE(table.processes().contains(self));
    EXPECT_EQ(table.parent(0), 0);
    EXPECT_FALSE(table.name(-5));
}
