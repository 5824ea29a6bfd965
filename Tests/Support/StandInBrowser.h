#pragma once

#include <QFile>
#include <QString>

// Writes into folder a browser program that exits at once and a desktop entry that runs it, as a
// browser installed the Linux way; answers the entry's path.
inline QString writeStandInBrowser(const QString& folder) {
    const QString program = folder + "/browser";
    QFile file(program);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\nexit 0\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString entry = folder + "/browser.desktop";
    QFile desktop(entry);
    desktop.open(QIODevice::WriteOnly);
    desktop.write(("[Desktop Entry]\nType=Application\nName=Browser\nExec=" + program + " %U\n").toUtf8());
    desktop.close();
    return entry;
}
