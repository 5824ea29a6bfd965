#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

// Writes an application bundle "name.app" into folder with an Info.plist naming its identifier,
// version and the URL schemes it opens, plus any further entries; gives the bundle's path.
QString writeBundle(const QString& folder, const QString& name, const QString& bundleID,
                    const QStringList& schemes = {"http", "https"}, const QString& version = "1.0",
                    const QVariantMap& more = {});
