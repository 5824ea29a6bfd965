#include "Store/RulesTransfer.h"

#include "Platform/Files.h"
#include "Store/Prefs.h"
#include "Store/RulesFile.h"

#include <QFileInfo>

namespace {

// Why a file could not be read, in words that follow "Couldn't read the file: ".
QString unreadable(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("there is no such file");
    if (!info.isFile())
        return QStringLiteral("it isn't a file");
    if (info.size() > RulesFile::maxBytes)
        return QStringLiteral("it is too large to be a rules file");
    return QStringLiteral("it can't be read");
}

}

namespace RulesTransfer {

std::optional<QString> exportRules(const Dialogs& dialogs, const Prefs& prefs,
                                   const std::vector<ProfilePtr>& profiles) {
    const auto path = dialogs.save ? dialogs.save(proposedName) : std::nullopt;
    if (!path)
        return std::nullopt;
    return exportTo(prefs, profiles, *path);
}

std::optional<QString> importRules(const Dialogs& dialogs, Prefs& prefs, const std::vector<ProfilePtr>& profiles) {
    const auto path = dialogs.open ? dialogs.open() : std::nullopt;
    if (!path)
        return std::nullopt;
    return importFrom(prefs, profiles, *path);
}

QString exportTo(const Prefs& prefs, const std::vector<ProfilePtr>& profiles, const QString& path) {
    // A failed save leaves the old file whole.
    if (const auto problem = Files::writeWhole(path, prefs.rulesFile(profiles)))
        return QStringLiteral("Couldn't save the file: ") + *problem;
    return QStringLiteral("Saved ") + QFileInfo(path).fileName()
        + QStringLiteral(". Import it in Brevanto on your other computer: Settings › Sites.");
}

QString importFrom(Prefs& prefs, const std::vector<ProfilePtr>& profiles, const QString& path) {
    // Never waits on a pipe or a device, and never reads more than a rules file can hold.
    const auto bytes = Files::readRegular(path, RulesFile::maxBytes, true);
    if (!bytes)
        return QStringLiteral("Couldn't read the file: ") + unreadable(path);
    try {
        return prefs.importRules(*bytes, profiles).summary();
    } catch (const RulesFile::Failure& failure) {
        if (failure.kind() == RulesFile::Failure::Kind::newer)
            return QStringLiteral("That file is from a newer Brevanto. Update this one first.");
        return QStringLiteral("That isn't a rules file from Brevanto.");
    }
}

}
