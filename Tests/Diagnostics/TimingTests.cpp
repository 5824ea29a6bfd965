#include "Diagnostics/Crash.h"
#include "Diagnostics/Timing.h"
#include "Support/FixedClock.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr double started = 1800000000;

class TimingLog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        Crash::setFolderForTesting(dir.path() + "/Logs");
    }
    void TearDown() override {
        Timing::setForTesting();
        qunsetenv("BREVANTO_TIMING");
    }

    static QByteArray text() {
        QFile file(Timing::log());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

}

TEST_F(TimingLog, IsOffUnlessTheVariableHasAValue) {
    const struct {
        const char* value;
        bool on;
    } cases[] = {{nullptr, false}, {"", false}, {"1", true}};
    for (const auto& c : cases) {
        QFile::remove(Timing::log());
        if (c.value)
            qputenv("BREVANTO_TIMING", c.value);
        else
            qunsetenv("BREVANTO_TIMING");
        Timing::setForTesting();
        Timing::line("order: Settings shown");
        Timing::mark("main");
        EXPECT_EQ(Timing::on(), c.on) << c.value;
        EXPECT_EQ(QFileInfo::exists(Timing::log()), c.on) << c.value;
        EXPECT_EQ(QFileInfo::exists(Crash::folder()), c.on) << c.value;
    }
}

TEST_F(TimingLog, LinesAreAppendedWithTheLocalTimeAndWholeMilliseconds) {
    Timing::setForTesting(true, started);
    {
        // 09:00:01.999 at an offset of one hour east.
        FixedClock clock(started + 1.9996, 3600);
        Timing::mark("main");
        Timing::end(started + 0.5, "link handed to Chrome · Work");
        Timing::end(std::nullopt, "shortcut to panel on screen");
    }
    {
        FixedClock clock(started + 60.0005, -3600 * 5);
        Timing::line("link arrived: " + Timing::hostOnly("https://Mail.Example.com/?code=secret"));
    }
    EXPECT_EQ(text(),
              "09:00:01.999 start: main at 1999 ms\n"
              "09:00:01.999 link handed to Chrome · Work: 1499 ms\n"
              "03:01:00.000 link arrived: mail.example.com\n");
}

TEST(TimingHost, ALineNamesAHostOrNoLink) {
    const struct {
        QString link;
        QString shown;
    } cases[] = {
        {"https://a.example/login?token=abcdefabcdefabcdefabcdef", "a.example"},
        {"http://user:pass@b.example:8080/x", "b.example"},
        {"file:///Users/me/Secret%20plan.pdf", "(not a link)"},
        {"mailto:someone@a.example", "(not a link)"},
        {"not a link at all", "(not a link)"},
        {"", "(not a link)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Timing::hostOnly(c.link), c.shown) << c.link.toStdString();
}
