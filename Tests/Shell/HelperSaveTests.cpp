/*
 * Drives HelperSave::ask through a stubbed dialog and checks what lands in a temporary home: the
 * script, its mode, the helperSaved notice and the message handed back. Most tests set answer,
 * call ask and then look at the file and the saved count. The last two follow the same save into
 * HelperRow, which rereads the helper's state when the application becomes active, and into a
 * running delegate, whose store drops its banner about the helper. The dialog and the clock are
 * process-wide test hooks, so they're set before use and put back afterwards.
 */
#include "Links/Helper.h"
#include "Platform/Activation.h"
#include "Platform/AppNotices.h"
#include "Platform/Clock.h"
#include "Shell/DelegateFixture.h"
#include "Shell/HelperRow.h"
#include "Shell/HelperSave.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A temporary home whose save dialog answers with the path the test gives (none: cancelled),
// counting the dialogs shown and the helperSaved notices.
class HelperSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed clock lets the first test compare the activation time exactly.
        Clock::setForTesting([] { return 1.9e9; });
        HelperSave::setDialogForTesting([this](const HelperSave::Request& request) {
            requests.push_back(request);
            return answer;
        });
        // The notice center outlives each test. With receiver as the context object, the
        // connection ends when the fixture is destroyed, so no later save counts into a dead
        // fixture.
        QObject::connect(&AppNotices::center(), &AppNotices::Center::helperSaved, &receiver, [this] { ++saved; });
    }
    void TearDown() override {
        HelperSave::setDialogForTesting();
        Clock::setForTesting();
    }

    // Needs a scripts folder: the optional is dereferenced unchecked, so this can't be called once
    // a test has taken the folder away.
    QString offered() const { return *Helper::folder() + "/" + Helper::fileName; }
    // What ask reported: none, or the message.
    std::optional<QString> ask() {
        // The starting text tells a callback that never ran from one that reported no message.
        // None comes back for a cancel as well as for a save, so tests also look at the file or at
        // saved. The callback has to run before ask returns, as it writes to a local.
        std::optional<QString> reported = QString("(not called)");
        HelperSave::ask([&](std::optional<QString> message) { reported = message; });
        return reported;
    }
    // Puts a version 0 script at the offered path with mode 0700, which the row then reports as
    // outdated rather than missing.
    void saveOld() const {
        QFile file(offered());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n# Brevanto's helper, version 0.\n");
        file.close();
        QFile::setPermissions(offered(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QByteArray contentsOf(const QString& path) const {
        QFile file(path);
        // The fallback text keeps a missing or unreadable file from looking like an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    }

    TestHome home;
    std::optional<QString> answer;
    std::vector<HelperSave::Request> requests;
    int saved = 0;
    QObject receiver;
};

}

TEST_F(HelperSaveTest, TheOfferedFolderAndNameGetTheScriptExecutable) {
    ASSERT_TRUE(Helper::folder());
    answer = offered();
    EXPECT_EQ(ask(), std::nullopt);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].folder, *Helper::folder());
    EXPECT_EQ(requests[0].fileName, "Brevanto Helper.sh");
    EXPECT_EQ(requests[0].prompt, "Save Helper");
    EXPECT_EQ(requests[0].message,
              "Brevanto opens links in the right browser profile, and reads and moves tabs, "
              "through this small script. Click Save Helper.");
    // The dialog's coming forward is our own doing.
    EXPECT_EQ(Activation::ownActivationAt(), 1.9e9);
    EXPECT_EQ(contentsOf(offered()), Helper::contents().toUtf8());
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(offered()).constData(), &status), 0);
    // The mask 07777 keeps the set-id and sticky bits too, so 0755 has to be the whole mode, not
    // just its read, write and execute part.
    EXPECT_EQ(status.st_mode & 07777, 0755u);
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(Helper::state(), Helper::State::ready);

    // An older copy is replaced.
    saveOld();
    EXPECT_EQ(ask(), std::nullopt);
    EXPECT_EQ(contentsOf(offered()), Helper::contents().toUtf8());
    EXPECT_EQ(saved, 2);
}

// The chosen path differs as text from the offered one but leads to the same folder, so comparing
// the two strings wouldn't be enough to accept it.
TEST_F(HelperSaveTest, ALinkToTheScriptsFolderCountsAsIt) {
    const QString link = home.path() + "/Scripts";
    ASSERT_TRUE(QFile::link(*Helper::folder(), link));
    answer = link + "/" + Helper::fileName;
    EXPECT_EQ(ask(), std::nullopt);
    EXPECT_EQ(contentsOf(offered()), Helper::contents().toUtf8());
    EXPECT_EQ(saved, 1);
}

TEST_F(HelperSaveTest, AnotherFolderOrNameWritesNothing) {
    const QString elsewhere = home.makeFolder("Elsewhere");
    // In turn: the right folder with a wrong name, the right name in another existing folder, and
    // the right name in a subfolder that doesn't exist.
    const QString cases[] = {
        *Helper::folder() + "/Other Helper.sh",
        elsewhere + "/" + Helper::fileName,
        *Helper::folder() + "/missing/" + Helper::fileName,
    };
    for (const QString& chosen : cases) {
        answer = chosen;
        EXPECT_EQ(ask(), std::optional<QString>("Save it in the folder the panel opened at, and keep its name."))
            << chosen.toStdString();
        EXPECT_FALSE(QFileInfo::exists(chosen));
    }
    EXPECT_FALSE(QFileInfo::exists(offered()));
    EXPECT_EQ(saved, 0);
}

// Reading the offered path alone wouldn't show the difference, since a read follows the link. The
// untouched outside file and isSymLink show that the link itself was replaced.
TEST_F(HelperSaveTest, ALinkAtTheNameIsReplacedNotWrittenThrough) {
    const QString outside = home.write("outside.txt", "keep me");
    ASSERT_TRUE(QFile::link(outside, offered()));
    answer = offered();
    EXPECT_EQ(ask(), std::nullopt);
    EXPECT_EQ(contentsOf(outside), "keep me");
    EXPECT_FALSE(QFileInfo(offered()).isSymLink());
    EXPECT_EQ(contentsOf(offered()), Helper::contents().toUtf8());
}

TEST_F(HelperSaveTest, CancelNoFolderAndAFailedWrite) {
    // Cancelled: no message, nothing written.
    answer = std::nullopt;
    EXPECT_EQ(ask(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(offered()));

    // A folder in the way of the file: the save fails with the system's reason.
    ASSERT_TRUE(QDir().mkpath(offered()));
    answer = offered();
    const auto failed = ask();
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->startsWith("Brevanto couldn't save its helper: ")) << failed->toStdString();
    // Something has to follow the prefix, but the wording is the system's, so only the length is
    // checked.
    EXPECT_GT(failed->size(), QString("Brevanto couldn't save its helper: ").size());
    EXPECT_EQ(saved, 0);
    ASSERT_TRUE(QDir(offered()).removeRecursively());

    // No scripts folder: said at once, with no dialog.
    const std::size_t shown = requests.size();
    // The folder has to go before a plain file can be written at its path. With that file there
    // Helper::folder() comes back empty, so offered() can't be used from here on.
    ASSERT_TRUE(QDir(*Helper::folder()).removeRecursively());
    home.write(".local/share/Brevanto/Application Scripts", "a file in the way");
    ASSERT_FALSE(Helper::folder());
    EXPECT_EQ(ask(), std::optional<QString>("macOS has no scripts folder for Brevanto."));
    EXPECT_EQ(requests.size(), shown);
}

// The row keeps the state it last read: a change on disk doesn't show until becameActive is
// emitted or the row itself saves.
TEST_F(HelperSaveTest, TheRowFollowsTheSavedHelper) {
    const QString does = "Opens each link in the right Chrome or Firefox profile, switches to a tab that's already "
                         "open, and moves tabs.";
    HelperRow row(true);
    EXPECT_TRUE(row.divider());
    EXPECT_EQ(row.label(), "Brevanto's helper");
    EXPECT_EQ(row.state(), Helper::State::missing);
    EXPECT_EQ(row.buttonTitle(), "Save Helper…");
    EXPECT_EQ(row.description(), does) << "no script to save here";

    saveOld();
    emit AppNotices::center().becameActive();
    EXPECT_EQ(row.state(), Helper::State::outdated);
    EXPECT_FALSE(row.current());
    EXPECT_EQ(row.buttonTitle(), "Update Helper…");
    EXPECT_EQ(row.description(), does + " This version of the app has a newer copy of it.");

    // A refused place: its message stands in for the description, until a cancel clears it.
    answer = home.path() + "/" + Helper::fileName;
    row.save();
    EXPECT_EQ(row.problem(), std::optional<QString>("Save it in the folder the panel opened at, and keep its name."));
    EXPECT_EQ(row.description(), "Save it in the folder the panel opened at, and keep its name.");
    answer = std::nullopt;
    row.save();
    EXPECT_EQ(row.problem(), std::nullopt);

    answer = offered();
    // No activation is emitted here, so a successful save has to be enough for the row to show the
    // new state.
    row.save();
    EXPECT_TRUE(row.current());
    EXPECT_EQ(row.checkLine(), "Saved");
    EXPECT_EQ(row.description(), does);

    // Removed while the settings are open: the next activation shows it missing.
    ASSERT_TRUE(QFile::remove(offered()));
    // Still the remembered state, although the file is already gone.
    EXPECT_TRUE(row.current());
    emit AppNotices::center().becameActive();
    EXPECT_EQ(row.state(), Helper::State::missing);
    EXPECT_EQ(row.buttonTitle(), "Save Helper…");
}

// launch has to come first, since store() reaches through the delegate.
TEST_F(DelegateTest, SavingTheHelperClearsItsBanner) {
    launch();
    Problem banner;
    banner.bold = "Brevanto's helper is missing.";
    banner.helper = true;
    store().setProblem(banner);
    // This fixture sets no dialog of its own, so the test installs one that accepts the offered
    // folder and name. It's taken out again right after the save, or it would go on answering for
    // later tests.
    HelperSave::setDialogForTesting(
        [](const HelperSave::Request& request) { return std::optional(request.folder + "/" + request.fileName); });
    HelperSave::ask();
    HelperSave::setDialogForTesting();
    // The banner goes during ask itself: the queue isn't drained between the save and this check.
    EXPECT_EQ(store().problem(), std::nullopt);
    EXPECT_EQ(Helper::state(), Helper::State::ready);
}
