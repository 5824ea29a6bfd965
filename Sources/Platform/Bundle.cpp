/*
 * Finds the bundle folder around an executable from its path and reads that bundle's Info.plist.
 * mainPath and mainIdentifier apply this to the running program, and a step that fails makes the
 * whole answer nothing.
 */
#include "Platform/Bundle.h"

#include "Platform/PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace Bundle {

std::optional<QString> containing(const QString& executablePath) {
    // Worked out on the text alone: the bundle need not exist to be named.
    const QStringList parts = QDir::cleanPath(QFileInfo(executablePath).absoluteFilePath()).split(u'/');
    const qsizetype count = parts.size();
    // /Applications/Foo.app/Contents/MacOS/foo splits into six parts, the first one empty. Part 2
    // is Foo.app, and joining parts 0 to 2 gives /Applications/Foo.app with its leading slash.
    if (count < 4 || parts[count - 2] != u"MacOS" || parts[count - 3] != u"Contents")
        return std::nullopt;
    const QString& bundle = parts[count - 4];
    if (!bundle.endsWith(u".app") || bundle == u".app")
        return std::nullopt;
    return parts.mid(0, count - 3).join(u'/');
}

std::optional<QVariantMap> infoDictionary(const QString& bundlePath) {
    const auto plist = PropertyList::read(bundlePath + QStringLiteral("/Contents/Info.plist"), infoDictionaryCap);
    // A property list may have an array or a plain value at its root; only a dictionary is
    // accepted.
    if (!plist || plist->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return plist->toMap();
}

std::optional<QString> mainPath() {
    // /proc/self/exe names the file actually running, whatever argv[0] says.
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // Empty when the link cannot be resolved to an existing file.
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
    // A value of another type, such as a number, counts as no identifier instead of being turned
    // into text.
    if (identifier.typeId() != QMetaType::QString || identifier.toString().isEmpty())
        return std::nullopt;
    return identifier.toString();
}

}
