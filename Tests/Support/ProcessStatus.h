#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstring>

// A size field of a process's /proc status ("VmRSS:", "VmHWM:", …) in MiB; 0 when /proc does not
// say. The process is "self" or a process number.
inline double statusMiB(const QString& process, const char* field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}
