#pragma once

#include <QString>

#include <functional>
#include <optional>

// Asks the user to save the helper script into the application's scripts folder through a save
// dialog, writes it there executable, and tells the application that it was saved
// (AppNotices::helperSaved). Only the user can put a script where the program may run it, so the
// dialog opens at the folder with the script's name, and any other folder or name is refused.
// Main thread only.
namespace HelperSave {

// What the save dialog shows.
struct Request {
    QString folder;     // where it opens
    QString fileName;   // the name it offers
    QString prompt;     // the confirming button's title
    QString message;
};
// Shows the dialog and waits for it: the chosen file's path, none when it was cancelled.
using Dialog = std::function<std::optional<QString>(const Request& request)>;

// Shows the dialog and saves the helper; done gets none after a save or a cancel and a message
// after a failure, on the main thread once the dialog has closed (at once without a scripts
// folder).
void ask(std::function<void(std::optional<QString> message)> done = {});

// Tests answer the dialog; an empty function puts Qt's file dialog back.
void setDialogForTesting(Dialog dialog = {});

}
