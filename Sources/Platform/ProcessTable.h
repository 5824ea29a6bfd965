#pragma once

#include <QByteArrayView>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The running processes, by their numeric identifiers: read from /proc here, faked by tests.
class ProcessTable {
public:
    virtual ~ProcessTable() = default;

    // The parent's identifier; 0 when the process cannot be read.
    virtual qint32 parent(qint32 pid) const = 0;
    // The last path component of the process's executable; nothing when it cannot be read.
    virtual std::optional<QString> name(qint32 pid) const = 0;
    // Every process's identifier.
    virtual QList<qint32> processes() const = 0;

    // The running system's table.
    static const ProcessTable& system();
};

namespace ProcessTables {

// The folder the process table is read from: "/proc", or a test's fake one laid out the same
// way (PID/exe a link to the program, PID/cmdline, PID/stat).
QString procFolder();
// An empty folder name puts "/proc" back.
void setProcFolderForTesting(const QString& folder = {});

// The identifiers of every process in procFolder, ascending: one read of the folder, nothing
// read of the processes themselves.
QList<qint64> processIds();

// The first count arguments of a /proc/<pid>/cmdline text (NUL-separated), fewer when it holds
// fewer; the rest is never split.
QList<QByteArray> leadingArguments(QByteArrayView cmdline, int count);

// The fields of a /proc/<pid>/stat text after the process name, field 3 (the state) first. The
// name in parentheses may hold spaces and ")", so the fields start after the last ")"; none when
// the text has no ")".
QList<QByteArray> statFields(const QByteArray& stat);

// The parent field of a /proc/<pid>/stat text, read after the last ')' since the process name
// before it may hold spaces and brackets; 0 when the text is not of that form.
qint32 parentInStat(const QByteArray& stat);

// The names of the login shells: the last path components of the lines of an /etc/shells text
// that begin with "/", and of the user's own shell when one is given.
QSet<QString> shellNames(const QString& shellsText, const QString& userShell);

// The login shells of this system and user, read once per process.
const QSet<QString>& loginShells();

}
