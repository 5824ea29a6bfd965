#include "Base/Download.h"
#include "Base/Http.h"
#include "Links/Helper.h"
#include "Platform/Log.h"
#include "Platform/UserDefaults.h"
#include "Shell/HelperSave.h"
#include "Simulation/Writer.h"
#include "Store/Prefs.h"
#include "Store/RulesTransfer.h"
#include "Support/LoopbackServer.h"
#include "Support/TestHome.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Every file the program writes, written when the disk takes no byte more: the old file stays
// whole and the failure is said, never an emptied file taken for success.

namespace {

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

// Runs the step in a child process and gives its exit status (-1 when it did not exit). The
// child's own failures of EXPECT cannot reach the test: the step answers with its status.
int inChild(const std::function<int()>& prepare, const std::function<int()>& step) {
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        const int prepared = prepare();
        ::_exit(prepared != 0 ? prepared : step());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// No file of the process may grow by a byte, as on a full disk; the write fails with EFBIG
// instead of the signal ending the process.
int fullDisk() {
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit none { 0, 0 };
    return ::setrlimit(RLIMIT_FSIZE, &none) == 0 ? 0 : 90;
}

// The file modes bind this process as they bind any user: root's overrides are dropped, the
// permitted ones too, which access() consults for root.
int modesBind() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return 91;
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        data[0].effective &= ~(1u << capability);
        data[0].permitted &= ~(1u << capability);
    }
    return ::syscall(SYS_capset, &header, data) == 0 ? 0 : 92;
}

// The log's lines, kept while it lives.
class LogLines {
public:
    LogLines() {
        Log::setSinkForTesting([this](Log::Level, const QString&, const QString& message) { lines << message; });
    }
    ~LogLines() { Log::setSinkForTesting(); }
    QStringList lines;
};

// Plain http reaches the loopback server.
class LoopbackLists {
public:
    LoopbackLists() {
        Download::setPlainHttpForTesting(true);
        Http::setLoopbackAllowedForTesting(true);
    }
    ~LoopbackLists() {
        Download::setPlainHttpForTesting(false);
        Http::setLoopbackAllowedForTesting(false);
    }
};

void makeStale(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-30), QFileDevice::FileModificationTime));
}

}

TEST(FullDisk, EveryWriterKeepsTheOldFileAndSaysItFailed) {
    TestHome home;
    LoopbackLists lists;
    LoopbackServer server;
    server.route("/list", LoopbackServer::Response(200, "new list"));
    const QString suite = "com.quorvel.brevanto";
    const QString preferences = home.path() + "/.config/Brevanto";
    ASSERT_TRUE(UserDefaults(suite, preferences).set("rules", QVariantMap{{"example.com", "old"}}));
    ASSERT_TRUE(Helper::folder());
    const QString helper = *Helper::folder() + "/" + Helper::fileName;

    // Each writer answers 0 when it said the write failed and gave what the caller needs.
    const struct {
        const char* name;
        QString path;
        std::function<int()> write;
    } cases[] = {
        {"preferences", preferences + "/" + suite + ".plist",
         [&] {
             return UserDefaults(suite, preferences).set("rules", QVariantMap{{"example.com", "new"}}) ? 1 : 0;
         }},
        {"a cached list", home.cache() + "/list.txt",
         [&] {
             LogLines log;
             // The fetched list is used all the same; the log says why it is not kept.
             const auto list = cachedDownload("list.txt", server.url("/list"), 7);
             const QString said = "Couldn't keep list.txt in " + home.cache()
                 + ": no space left; this run uses it "
                   "from memory.";
             return list == "new list" && log.lines.contains(said) ? 0 : 1;
         }},
        {"the rules export", home.path() + "/rules.json",
         [&] {
             Prefs prefs(std::make_shared<UserDefaults>(suite, preferences));
             const QString said = RulesTransfer::exportTo(prefs, {}, home.path() + "/rules.json");
             return said == "Couldn't save the file: no space left" ? 0 : 1;
         }},
        {"the helper save", helper,
         [&] {
             HelperSave::setDialogForTesting([&](const HelperSave::Request&) { return std::optional(helper); });
             std::optional<QString> said;
             HelperSave::ask([&](std::optional<QString> message) { said = message; });
             return said == "Brevanto couldn't save its helper: no space left" ? 0 : 1;
         }},
        {"the simulated world's writer", home.path() + "/world/profiles.ini",
         [&] {
             try {
                 Simulation::writeFile(home.path() + "/world/profiles.ini", "[Profile0]\nName=new\n");
             } catch (const Simulation::WriteError& error) {
                 return error.description().endsWith(": no space left") ? 0 : 1;
             }
             return 1;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!QFile::exists(c.path))
            home.write(QString(c.path).remove(home.path() + "/"), "old bytes");
        if (c.path.endsWith("list.txt"))
            makeStale(c.path);
        const QByteArray before = contentsOf(c.path);
        const QString folder = QFileInfo(c.path).path();
        const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);

        EXPECT_EQ(inChild(fullDisk, c.write), 0);
        EXPECT_EQ(contentsOf(c.path), before);
        // No temporary file is left beside it.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), names);
    }
    // The next start reads the preferences as they were.
    EXPECT_EQ(UserDefaults(suite, preferences).value("rules"), QVariant(QVariantMap{{"example.com", "old"}}));
}

// A cache folder the program may not write: the list is served from memory (the fetched one, or
// the shipped copy while none was ever fetched), and the message names the folder, not the network.
TEST(FullDisk, AReadOnlyCacheFolderIsNamedAndTheListStillServes) {
    TestHome home;
    LoopbackLists lists;
    LoopbackServer server;
    server.route("/list", LoopbackServer::Response(200, "fetched list"));
    const QString seeds = home.makeFolder("Seeds");
    home.write("Seeds/seeded.txt", "shipped list");
    Download::setSeedFolderForTesting(seeds);
    home.makeFolder(".cache/Brevanto");
    ASSERT_EQ(::chmod(QFile::encodeName(home.cache()).constData(), 0500), 0);

    const struct {
        const char* name;
        QString address;
        QByteArray expected;
    } cases[] = {
        {"list.txt", server.url("/list"), "fetched list"},
        {"seeded.txt", server.url("/unused"), "shipped list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int status = inChild(modesBind, [&] {
            LogLines log;
            const auto list = cachedDownload(c.name, c.address, 7);
            const QString said = QString("Couldn't keep %1 in %2: not writable; this run uses it from memory.")
                                     .arg(c.name, home.cache());
            return list == c.expected && log.lines.contains(said) ? 0 : 1;
        });
        EXPECT_EQ(status, 0);
        EXPECT_FALSE(QFile::exists(home.cache() + "/" + c.name));
    }
    EXPECT_EQ(server.hits("/unused"), 0);
    ::chmod(QFile::encodeName(home.cache()).constData(), 0700);
    Download::setSeedFolderForTesting(std::nullopt);
}
