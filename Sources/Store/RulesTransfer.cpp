/*
 * Runs an export or import of the rules file and turns the outcome into the sentence the user
 * reads. Export asks a dialog for a path and writes the bytes that Prefs makes. Import has two
 * steps: prepareImport reads, decodes and matches without touching Prefs, and finishImport merges
 * the result into Prefs. A Prepared carries the outcome between them, either a file with its
 * matches or a refusal, so a Failure from decoding ends as text.
 */
#include "Store/RulesTransfer.h"

#include "Platform/Files.h"
#include "Store/Prefs.h"
#include "Store/RulesFile.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// Why a file could not be read, as the sentence the user is shown.
QString unreadable(const QString& path) {
    // Called after a read has failed, so it looks at the path afresh and gives the first reason
    // that holds; whatever is left, such as a missing permission, gets the general sentence.
    const QFileInfo info(path);
    if (!info.exists())
        return QCoreApplication::translate("RulesTransfer", "Couldn't read the file: there is no such file");
    if (!info.isFile())
        return QCoreApplication::translate("RulesTransfer", "Couldn't read the file: it isn't a file");
    if (info.size() > RulesFile::maxBytes)
        return QCoreApplication::translate("RulesTransfer",
                                           "Couldn't read the file: it is too large to be a rules file");
    return QCoreApplication::translate("RulesTransfer", "Couldn't read the file: it can't be read");
}

}

namespace RulesTransfer {

std::optional<QString> exportRules(const Dialogs& dialogs, const Prefs& prefs,
                                   const std::vector<ProfilePtr>& profiles) {
    // Calling an empty std::function would throw, so an unset dialog is tested first and ends like
    // a cancelled one.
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
        return QCoreApplication::translate("RulesTransfer", "Couldn't save the file: %1").arg(*problem);
    return QCoreApplication::translate("RulesTransfer",
                                       "Saved %1. Import it in Brevanto on your other computer: Settings › Sites.")
        .arg(QFileInfo(path).fileName());
}

QString importFrom(Prefs& prefs, const std::vector<ProfilePtr>& profiles, const QString& path) {
    return finishImport(prefs, prepareImport(profiles, path));
}

Prepared prepareImport(const std::vector<ProfilePtr>& profiles, const QString& path) {
    Prepared prepared;
    // Never waits on a pipe or a device, and never reads more than a rules file can hold.
    const auto bytes = Files::readRegular(path, RulesFile::maxBytes, true);
    if (!bytes) {
        prepared.refusal = unreadable(path);
        return prepared;
    }
    try {
        prepared.file = RulesFile::decode(*bytes);
    } catch (const RulesFile::Failure& failure) {
        prepared.refusal = failure.kind() == RulesFile::Failure::Kind::newer
            ? QCoreApplication::translate("RulesTransfer", "That file is from a newer Brevanto. Update this one first.")
            : QCoreApplication::translate("RulesTransfer", "That isn't a rules file from Brevanto.");
        return prepared;
    }
    // Reached only with a decoded file; a refusal returns earlier and leaves file unset, which is
    // how finishImport tells the two apart.
    prepared.matches = RulesFile::Matches(*prepared.file, profiles);
    return prepared;
}

QString finishImport(Prefs& prefs, const Prepared& prepared) {
    if (!prepared.file)
        return prepared.refusal;
    return prefs.importRules(*prepared.file, prepared.matches).summary();
}

}
