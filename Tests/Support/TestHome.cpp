#include "TestHome.h"

#include "Files.h"
#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

TestHome::TestHome() {
    EXPECT_TRUE(dir_.isValid());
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
