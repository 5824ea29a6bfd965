#include "BrowserData/FileStamps.h"
#include "Support/TestHome.h"

#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

void setTime(const QString& path, double seconds) {
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = time_t(seconds);
    times[0].tv_nsec = times[1].tv_nsec = long((seconds - double(time_t(seconds))) * 1e9);
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0) << path.toStdString();
}

// A Chromium-style browser with a data folder and one profile folder, "Default".
BrowserPtr browserIn(const TestHome& home) {
    const QString data = home.makeFolder("Chrome");
    home.makeFolder("Chrome/Default");
    auto browser = Browser::make("Chrome", "com.google.Chrome", "/Applications/Chrome.app", Family::chromium, data);
    browser->setProfiles({{"Default", "Person 1", "", "", data + "/Default", std::nullopt, std::nullopt},
                          {"Default#2", "Container", "", "", data + "/Default", std::nullopt, 2}});
    return browser;
}

}

TEST(FilesStamp, NothingPresentGivesZero) {
    TestHome home;
    EXPECT_EQ(filesStamp({}, historyFiles()), 0);
    EXPECT_EQ(filesStamp({browserIn(home)}, historyFiles()), 0);
}

TEST(FilesStamp, NewestOfTheFilesTheirJournalsAndSessionEntries) {
    TestHome home;
    const auto browser = browserIn(home);
    const QString history = home.write("Chrome/Default/History", "h");
    setTime(history, 1000.25);
    EXPECT_DOUBLE_EQ(filesStamp({browser}, historyFiles()), 1000.25);

    // A -wal written later wins; a -shm never counts.
    setTime(home.write("Chrome/Default/History-wal", "w"), 1000.75);
    setTime(home.write("Chrome/Default/History-shm", "s"), 5000);
    EXPECT_DOUBLE_EQ(filesStamp({browser}, historyFiles()), 1000.75);

    // A new session file raises the stamp; what a subfolder holds does not.
    setTime(home.write("Chrome/Default/Sessions/Tabs_1", "t"), 2000);
    EXPECT_DOUBLE_EQ(filesStamp({browser}, historyFiles()), 2000);
    setTime(home.write("Chrome/Default/Sessions/old/Tabs_0", "t"), 9000);
    setTime(home.path() + "/Chrome/Default/Sessions/old", 1500);
    EXPECT_DOUBLE_EQ(filesStamp({browser}, historyFiles()), 2000);

    // The other list looks at its own names, in the data folder too.
    setTime(home.write("Chrome/Default/Network/Cookies-journal", "c"), 3000);
    setTime(home.write("Chrome/SafariTabs.db", "x"), 2500);
    EXPECT_DOUBLE_EQ(filesStamp({browser}, otherFiles()), 3000);
    EXPECT_DOUBLE_EQ(filesStamp({browser}, historyFiles()), 2000);
}
