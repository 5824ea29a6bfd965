/*
 * Writes a minimal macOS application bundle: the folders first, since the Info.plist goes inside
 * them, and no program in Contents/MacOS.
 */
#include "Support/Bundles.h"

#include "Platform/PropertyList.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

QString writeBundle(const QString& folder, const QString& name, const QString& bundleID, const QStringList& schemes,
                    const QString& version, const QVariantMap& more) {
    const QString bundle = folder + "/" + name + ".app";
    QDir().mkpath(bundle + "/Contents/MacOS");
    QVariantList types;
    // Without schemes, CFBundleURLTypes is still written, as an empty array.
    if (!schemes.isEmpty())
        types.append(QVariantMap{{"CFBundleURLName", "Web site URL"}, {"CFBundleURLSchemes", QVariant(schemes)}});
    QVariantMap info{{"CFBundleIdentifier", bundleID},
                     {"CFBundleName", name},
                     {"CFBundleShortVersionString", version},
                     {"CFBundleURLTypes", types}};
    // Overwrites on equal keys, so more can replace the version or any other entry above.
    info.insert(more);
    QFile file(bundle + "/Contents/Info.plist");
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*PropertyList::serialize(info, PropertyList::Format::xml));
    return bundle;
}
