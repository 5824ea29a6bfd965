#pragma once

#include "BrowserData/Profile.h"
#include "Store/RulesFile.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class Prefs;

// Saving and opening the rules file, with the message the settings window shows. Main thread,
// except prepareImport.
namespace RulesTransfer {

inline const QString proposedName = QStringLiteral("Brevanto rules.json");

// The file dialogs: each gives the chosen file, or nothing when the user cancels. The application
// hands Qt's dialogs to the settings it makes; an unset dialog counts as cancelled.
struct Dialogs {
    std::function<std::optional<QString>(const QString& proposedName)> save;   // JSON files
    std::function<std::optional<QString>()> open;                              // JSON files, prompt "Import"
};

// Asks where to save, then saves there; nothing when the user cancelled.
std::optional<QString> exportRules(const Dialogs& dialogs, const Prefs& prefs, const std::vector<ProfilePtr>& profiles);
// Asks which file, then imports it; nothing when the user cancelled.
std::optional<QString> importRules(const Dialogs& dialogs, Prefs& prefs, const std::vector<ProfilePtr>& profiles);

// Writes the rules file at path atomically: "Saved <name>. Import it in Brevanto on your other
// computer: Settings › Sites." or "Couldn't save the file: <why>".
QString exportTo(const Prefs& prefs, const std::vector<ProfilePtr>& profiles, const QString& path);
// Reads the file at path (at most RulesFile::maxBytes) and imports it: the import's summary, or
// the message for a file that was refused or could not be read.
QString importFrom(Prefs& prefs, const std::vector<ProfilePtr>& profiles, const QString& path);

// The same import in two steps, so that a large file never holds up the window: the reading,
// decoding and matching, on any thread...
struct Prepared {
    std::optional<RulesFile> file;   // none when refused
    RulesFile::Matches matches;
    QString refusal;   // the message for a file that was refused or could not be read
};
Prepared prepareImport(const std::vector<ProfilePtr>& profiles, const QString& path);
// ...then the merge, on the main thread: the import's summary, or the refusal.
QString finishImport(Prefs& prefs, const Prepared& prepared);

}
