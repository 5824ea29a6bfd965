/*
 * Runs the link-expanding and process-origin modes through CLI::run and compares what they print.
 * Expanding needs a known short-link host, so a guard object writes a host list into a test home
 * and lets Http reach loopback; it has to exist before the first look-up, and its destructor
 * undoes the loopback setting. The origin mode is given this test's own process number, then
 * arguments it must refuse.
 */
#include "Brevanto/CLI.h"

#include "Base/Http.h"
#include "Links/ShortLinks.h"
#include "Support/LoopbackServer.h"
#include "Support/TestHome.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The loopback address as the one short-link host, for a look-up that stays on this machine.
struct LoopbackShortener {
    LoopbackShortener() {
        QByteArray list;
        // Makes 1001 lines in all: filler0.example to filler999.example, then the loopback
        // address.
        for (int i = 0; i < 1000; ++i)
            list += "filler" + QByteArray::number(i) + ".example\n";
        home.write(".cache/Brevanto/url-shorteners.txt", list + "127.0.0.1\n");
        // The file is in place before the old list is forgotten, so the next look-up finds this
        // one.
        ShortLinks::forgetForTesting();
        Http::setLoopbackAllowedForTesting(true);
    }
    ~LoopbackShortener() {
        Http::setLoopbackAllowedForTesting(false);
        ShortLinks::forgetForTesting();
    }
    TestHome home;
};

QStringList run(const QString& mode, const QString& argument) {
    QStringList out;
    EXPECT_EQ(CLI::run(mode, argument, [&](const QString& line) { out << line; }), 0);
    return out;
}

}

TEST(CLIExpand, PrintsTheCleanedDestinationOrWhyNotWithTheTime) {
    LoopbackShortener shortener;
    LoopbackServer server;
    server.route("/s", LoopbackServer::Response(301).redirecting("https://dest.example/p?id=1&utm_source=x"));
    server.route("/ok", LoopbackServer::Response(200, "no redirect"));
    RefusingPort refusing;
    const struct {
        QString link;
        QString text;
    } cases[] = {
        {server.url("/s"), "https://dest.example/p?id=1"},
        {server.url("/ok"),
         "Couldn't expand (the short-link site answered without a redirect); it would be routed as it is."},
        {refusing.url("/s"),
         "Couldn't expand (the short-link site could not be reached); it would be routed as it is."},
    };
    // The time differs from run to run, so it is split off: "text  (12 ms)" leaves "text" in group
    // 1. The end anchor keeps brackets inside a message in that group.
    const QRegularExpression timed("^(.*)  \\((\\d+) ms\\)$");
    for (const auto& c : cases) {
        const QStringList out = run("--expand", c.link);
        ASSERT_EQ(out.size(), 1) << c.link.toStdString();
        const auto match = timed.match(out.front());
        ASSERT_TRUE(match.hasMatch()) << out.front().toStdString();
        EXPECT_EQ(match.captured(1), c.text) << c.link.toStdString();
    }
}

TEST(CLIOrigin, ReadsTheProcessNumberStrictly) {
    // This test's own process is no command line unless the test was started from a shell.
    const QString own = QString::number(::getpid());
    // value(0) yields an empty string if nothing was printed, where an index would be out of
    // range.
    const QString verdict = run("--origin", own).value(0);
    EXPECT_EQ(run("--origin", "+" + own), QStringList{verdict});
    // Anything but the number of a running process is refused, saying what is taken.
    for (const char* argument : {"", "12a", "4294967296", " 1", "0x10", "-", "-5", "0"}) {
        // 4294967296 is 2^32, which cut to 32 bits would read as 0.
        QStringList out, error;
        EXPECT_EQ(CLI::run(
                      "--origin", argument, [&](const QString& line) { out << line; },
                      [&](const QString& line) { error << line; }),
                  2)
            << argument;
        EXPECT_TRUE(out.isEmpty()) << argument;
        EXPECT_EQ(error,
                  QStringList{QString("--origin takes the number of a running process, not “") + argument + "”."})
            << argument;
    }
}
