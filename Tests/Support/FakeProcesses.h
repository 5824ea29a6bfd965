#pragma once

#include "Platform/ProcessTable.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// A process table of the test's own in place of /proc while it lives: each process a folder
// with an "exe" link to its program, its "cmdline" and its "stat", laid out as /proc lays them.
class FakeProcesses {
public:
    FakeProcesses() { ProcessTables::setProcFolderForTesting(dir_.path()); }
    ~FakeProcesses() { ProcessTables::setProcFolderForTesting(); }
    FakeProcesses(const FakeProcesses&) = delete;
    FakeProcesses& operator=(const FakeProcesses&) = delete;

    // A running process: its parent, the program it runs (which need not exist) and its arguments,
    // the first of them argv[0].
    void add(qint32 pid, qint32 parent, const QString& executable, const QStringList& arguments) {
        const QString folder = dir_.path() + u'/' + QString::number(pid);
        QDir().mkpath(folder);
        QFile::link(executable, folder + "/exe");
        QByteArray line;
        for (const QString& argument : arguments)
            line += QFile::encodeName(argument) + '\0';
        write(folder + "/cmdline", line);
        const QByteArray name = QFile::encodeName(executable.mid(executable.lastIndexOf(u'/') + 1)).left(15);
        // Fields 3 to 22 (state, parent, ..., the start time), as the kernel writes them.
        write(folder + "/stat",
              QByteArray::number(pid) + " (" + name + ") S " + QByteArray::number(parent)
                  + " 1 1 0 -1 4194304 0 0 0 0 0 0 0 0 20 0 1 0 " + QByteArray::number(pid) + '\n');
    }
    // A process the test cannot read (another user's): its folder without the program's link.
    void addUnreadable(qint32 pid) { QDir().mkpath(dir_.path() + u'/' + QString::number(pid)); }
    void remove(qint32 pid) { QDir(dir_.path() + u'/' + QString::number(pid)).removeRecursively(); }

private:
    static void write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }

    QTemporaryDir dir_;
};
