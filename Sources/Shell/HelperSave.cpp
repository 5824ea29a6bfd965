#include "Shell/HelperSave.h"

#include "Links/Helper.h"
#include "Platform/Activation.h"
#include "Platform/AppNotices.h"
#include "Platform/Files.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>

namespace HelperSave {
namespace {

Dialog testDialog;

// Qt's own dialog, with the message under its fields and no way to make a folder.
std::optional<QString> fileDialog(const Request& request) {
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ReadOnly);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDirectory(request.folder);
    dialog.selectFile(request.fileName);
    dialog.setLabelText(QFileDialog::Accept, request.prompt);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        auto* label = new QLabel(request.message, &dialog);
        label->setWordWrap(true);
        grid->addWidget(label, grid->rowCount(), 0, 1, -1);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

// The same folder once every link on the way is followed; a folder that is not there is no match.
bool sameFolder(const QString& one, const QString& other) {
    const QString resolved = QFileInfo(one).canonicalFilePath();
    return !resolved.isEmpty() && resolved == QFileInfo(other).canonicalFilePath();
}

// Writes the script whole or not at all. A link at the name is removed first: the save replaces
// it with a file and never writes through it.
std::optional<QString> write(const QString& path) {
    if (QFileInfo(path).isSymLink() && !QFile::remove(path))
        return QFile(path).errorString();
    // Executable from the moment it has its name; a failed write leaves the old script whole.
    return Files::writeWhole(path, Helper::contents().toUtf8(), 0755);
}

}

void ask(std::function<void(std::optional<QString>)> done) {
    if (!done)
        done = [](std::optional<QString>) {};
    const std::optional<QString> folder = Helper::folder();
    if (!folder) {
        done(QCoreApplication::translate("HelperSave", "macOS has no scripts folder for Brevanto."));
        return;
    }
    // The dialog comes to the front of the user's work by our own doing.
    Activation::noteOwnActivation();
    const Request request{*folder, Helper::fileName, QCoreApplication::translate("HelperSave", "Save Helper"),
                          QCoreApplication::translate("HelperSave",
                                                      "Brevanto opens links in the right browser profile, and reads "
                                                      "and moves tabs, through this small script. Click Save Helper.")};
    const std::optional<QString> chosen = testDialog ? testDialog(request) : fileDialog(request);
    if (!chosen || chosen->isEmpty()) {
        done(std::nullopt);
        return;
    }
    const QFileInfo place(*chosen);
    if (place.fileName() != Helper::fileName || !sameFolder(place.absolutePath(), *folder)) {
        done(
            QCoreApplication::translate("HelperSave", "Save it in the folder the panel opened at, and keep its name."));
        return;
    }
    if (const auto error = write(*chosen)) {
        done(QCoreApplication::translate("HelperSave", "Brevanto couldn't save its helper: %1").arg(*error));
        return;
    }
    emit AppNotices::center().helperSaved();
    done(std::nullopt);
}

void setDialogForTesting(Dialog dialog) {
    testDialog = std::move(dialog);
}

}
