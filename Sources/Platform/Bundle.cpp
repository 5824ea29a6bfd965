#include "Bundle.h"

#include "PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace Bundle {

std::optional<QString> containing(const QString& executablePath) {
    const QString executable = QFileInfo(executablePath).absoluteFilePath();
    QDir macOS = QFileInfo(executable).dir();
    if (macOS.dirName() != u"MacOS")
        return std::nullopt;
    QDir contents = macOS;
    if (!contents.cdUp() || contents.dirName() != u"Contents")
        return std::nullopt;
    QDir bundle = contents;
    if (!bundle.cdUp() || !bundle.dirName().endsWith(u".app") || bundle.dirName() == u".app")
        return std::nullopt;
    return bundle.absolutePath();
}

std::optional<QVariantMap> infoDictionary(const QString& bundlePath) {
    const auto plist = PropertyList::read(bundlePath + QStringLiteral("/Contents/Info.plist"), 4 * 1024 * 1024);
    if (!plist || plist->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return plist->toMap();
}

std::optional<QString> mainPath() {
    // /proc/self/exe names the file actually running, whatever argv[0] says.
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (executable.isEmpty())
        return std::nullopt;
    return containing(executable);
}

std::optional<QString> mainIdentifier() {
    const auto bundle = mainPath();
    if (!bundle)
        return std::nullopt;
    const auto info = infoDictionary(*bundle);
    if (!info)
        return std::nullopt;
    const QVariant identifier = info->value(QStringLiteral("CFBundleIdentifier"));
    if (identifier.typeId() != QMetaType::QString || identifier.toString().isEmpty())
        return std::nullopt;
    return identifier.toString();
}

}
