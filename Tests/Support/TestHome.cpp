#include "Support/TestHome.h"

#include "Base/Paths.h"
#include "Base/Sites.h"
#include "Platform/AppRegistry.h"
#include "Platform/Files.h"
#include "Support/Seeds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

TestHome::TestHome() {
    EXPECT_TRUE(dir_.isValid());
    // The published list: every test sees real sites and none ever downloads.
    Suffixes::setSharedForTesting(seedSuffixes());
    // No test reaches the network: every download but the loopback server's goes to a closed port.
    qputenv("http_proxy", "http://127.0.0.1:9");
    qputenv("https_proxy", "http://127.0.0.1:9");
    qputenv("no_proxy", "127.0.0.1,localhost");
    // No test sees the machine's own applications unless it registers folders of its own; the
    // environment carries the same to the program when a test runs it.
    AppRegistry::setFoldersForTesting(QStringList());
    qputenv("BREVANTO_APPLICATION_FOLDERS", "");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.path() + "/.local/share"));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(dir_.path() + "/usr/local/share:" + dir_.path() + "/usr/share"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path() + "/.config"));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir_.path() + "/etc/xdg"));
    // The state folder holds the logs and, without a session's runtime folder, the lock and sockets.
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir_.path() + "/.local/state"));
    QDir().mkpath(privateCopies());
    Paths::setForTesting(dir_.path(), cache());
    Files::setPrivateBaseForTesting(privateCopies());
}

TestHome::~TestHome() {
    Files::setPrivateBaseForTesting(std::nullopt);
    Files::setCopyRefusalForTesting({});
}

QString TestHome::write(const QString& relative, const QByteArray& bytes) const {
    const QString file = dir_.path() + u'/' + relative;
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(file);
    out.write(bytes);
    return file;
}

QString TestHome::makeFolder(const QString& relative) const {
    const QString folder = dir_.path() + u'/' + relative;
    QDir().mkpath(folder);
    return folder;
}

QString TestHome::makePrivateFolder(const QString& relative) const {
    const QString folder = makeFolder(relative);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

QString TestHome::program(const QString& relative) const {
    const QString file = write(relative, "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::ExeOwner);
    return file;
}

QByteArray desktopEntry(const QString& name, const QString& exec, const QString& mimeTypes, const QString& more) {
    QString text = "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n";
    if (!mimeTypes.isEmpty())
        text += "MimeType=" + mimeTypes + "\n";
    return (text + more).toUtf8();
}

QStringList describe(const QList<Visit>& visits) {
    static const char* kinds[] = {"typed", "link", "form", "outside", "other"};
    QStringList out;
    for (const Visit& visit : visits)
        out << visit.host + " " + kinds[int(visit.kind)];
    return out;
}

QList<Visit> hops(const Facts& facts) {
    QList<Visit> out;
    forEachHop(facts, [&](const Visit& hop) { out.append(hop); });
    return out;
}
