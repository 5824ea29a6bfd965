/*
 * Gives the fuzz targets their common ground: a known suffix list, input bytes turned into text or
 * into a file on disk, and a check that ends the process when a property fails.
 */
#include "Fuzz/FuzzTarget.h"

#include "Base/Sites.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

void prepareFuzzInput() {
    // Plain, wildcard, exception and non-ASCII rules: every branch of the suffix lookup. A fresh
    // list now and then keeps its memo small.
    static const QString rules = QStringLiteral("com\norg\nuk\nco.uk\njp\n*.kawasaki.jp\n!city.kawasaki.jp\n"
                                                "ck\n*.ck\n!www.ck\n中国\n公司.cn\ncn\n");
    static unsigned inputs = 0;
    // The counter is compared before it grows, so the list is installed on call 1, then on calls
    // 1001, 2001 and so on.
    if (inputs++ % 1000 == 0)
        Suffixes::setSharedForTesting(std::make_shared<Suffixes>(Suffixes::parse(rules)));
}

QString fuzzText(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE")) {
        // A trailing odd byte is dropped: 7 bytes give (7 - 2) / 2 = 2 characters.
        QString text((bytes.size() - 2) / 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i)
            text[i] = QChar(char16_t(quint8(bytes[2 + 2 * i]) | quint8(bytes[3 + 2 * i]) << 8));
        return text;
    }
    return QString::fromUtf8(bytes);
}

QString fuzzFile(const QString& name, const QByteArray& bytes) {
    // Static, so the folder lasts until the process exits; an input written under the same name
    // replaces the one before.
    static const QTemporaryDir folder;
    const QString path = folder.filePath(name);
    // A name may hold subfolders, as in profile/sessionstore.jsonlz4, and opening a file does not
    // create them.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::abort();
    }
    return path;
}

void fuzzCheck(bool holds, const char* what) {
    if (holds)
        return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}
