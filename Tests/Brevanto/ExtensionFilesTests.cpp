#include "Bridge/BrowserExtension.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

QByteArray bytesOf(const QString& file) {
    QFile in(file);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << file.toStdString();
    return in.readAll();
}

QJsonObject manifestOf(const QString& file) {
    return QJsonDocument::fromJson(bytesOf(file)).object();
}

}

// The extension's files are read by browsers, not by the program; what the program relies on
// must agree with them.
TEST(ExtensionFiles, TheManifestsAgreeWithTheApplication) {
    const QJsonObject chromium = manifestOf(BREVANTO_EXTENSION "/manifest.json");
    const QJsonObject firefox = manifestOf(BREVANTO_EXTENSION "/Firefox/manifest.json");
    for (const QJsonObject& manifest : {chromium, firefox}) {
        EXPECT_EQ(manifest.value("manifest_version").toInt(), 3);
        const QString version = manifest.value("version").toString();
        EXPECT_FALSE(version.isEmpty());
        EXPECT_FALSE(BrowserExtension::olderVersion(version, BrowserExtension::minimumVersion))
            << version.toStdString();
        EXPECT_TRUE(manifest.value("permissions").toArray().contains("nativeMessaging"));
    }
    EXPECT_EQ(chromium.value("version"), firefox.value("version"));
    EXPECT_EQ(firefox.value("browser_specific_settings").toObject().value("gecko").toObject().value("id").toString(),
              BrowserExtension::firefoxID());
    // The store assigns the Chromium extension's identifier; an unpacked copy gets its own.
    EXPECT_FALSE(chromium.contains("key"));

    const QByteArray script = bytesOf(BREVANTO_EXTENSION "/background.js");
    EXPECT_TRUE(script.contains("const hostName = \"" + BrowserExtension::hostName.toUtf8() + "\";"));
}

TEST(ExtensionFiles, TheBundleOffersTheFirefoxAddOn) {
    const QString addOn = QFileInfo(BREVANTO_EXECUTABLE).absolutePath() + "/../Resources/Firefox add-on.xpi";
    const QByteArray zip = bytesOf(addOn);
    EXPECT_TRUE(zip.startsWith("PK\x03\x04"));
    // A zip names its files in the clear, in its directory at the end.
    const QByteArray directory = zip.mid(zip.indexOf("PK\x01\x02"));
    for (const char* name : {"manifest.json", "background.js", "content.js"})
        EXPECT_TRUE(directory.contains(name)) << name;
}
