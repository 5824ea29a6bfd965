/*
 * Checks how process details are read from the text and folder layout of /proc, first on crafted
 * input and then on the running system. ProcessTables holds the parsing functions and a
 * replaceable proc folder shared by the process, so the test that swaps it must put it back.
 * ProcessTable::system() is compared with what the system calls report.
 */
#include "Platform/ProcessTable.h"

#include <QDir>
#include <QTemporaryDir>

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
    // The parent is the second field after the last closing bracket: in "(a) b) (c) R 42" that is
    // 42. A missing or non-numeric field gives 0.
    for (const auto& c : cases)
        EXPECT_EQ(ProcessTables::parentInStat(c.stat), c.parent) << c.stat.constData();
}

TEST(ProcessTable, LeadingArgumentsOfACommandLine) {
    const struct {
        // Arguments end in zero bytes, so entries holding one inside pass an explicit length; a
        // plain literal would stop at the first.
        QByteArray cmdline;
        QList<QByteArray> two;
    } cases[] = {
        {QByteArray("/usr/bin/python3\0/opt/app.py\0--flag\0", 33), {"/usr/bin/python3", "/opt/app.py"}},
        {QByteArray("chromium\0", 9), {"chromium"}},
        {"no terminator", {"no terminator"}},
        {QByteArray("\0second\0", 8), {"", "second"}},
        {"", {}},   // a kernel thread's, or a zombie's
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProcessTables::leadingArguments(c.cmdline, 2), c.two) << c.cmdline.constData();
}

TEST(ProcessTable, ProcessIdsAreTheNumberedFolders) {
    QTemporaryDir fake;
    for (const char* name : {"42", "7", "self", "0", "007", "12ab", "99999999999999999999"})
        QDir(fake.path()).mkdir(name);
    ProcessTables::setProcFolderForTesting(fake.path());
    // Sorted by number: as text, 42 would come before 7. Zero, leading zeros, trailing letters and
    // a number too large for 64 bits are left out.
    EXPECT_EQ(ProcessTables::processIds(), (QList<qint64>{7, 42}));
    ProcessTables::setProcFolderForTesting();
    EXPECT_TRUE(ProcessTables::processIds().contains(qint64(::getpid())));
}

TEST(ProcessTable, ShellNamesFromTheShellsFile) {
    const QString text = "# /etc/shells: valid login shells\n/bin/sh\r\n/usr/bin/bash\n\n/usr/local/bin/fish \n"
                         "bin/relative\x0b/opt/zsh\xe2\x80\xa8/bin/dash";
    // The second argument adds the user's own shell, nu. Vertical tab and U+2028 also end a line,
    // the relative path is dropped, and the space after fish is kept.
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
