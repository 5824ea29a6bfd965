/*
 * Checks what the macOS-only interfaces answer where they cannot work, how tests replace those
 * answers, and how the process runner and the log behave. Setting a fake holds for the whole
 * process, and the same call without an argument brings the default back. Some fakes here capture
 * local variables by reference, so a test has to restore the default before it returns.
 */
#include "Platform/AppleEventsPermission.h"
#include "Platform/Log.h"
#include "Platform/ProcessRunner.h"
#include "Platform/ScriptHost.h"
#include "Platform/WindowSystem.h"

#include <gtest/gtest.h>

#include <iterator>

// What the macOS-only interfaces answer here: nothing can be driven, so each says so in the way
// its callers' failure paths expect.
TEST(StandIns, AnswerThatNothingIsAvailable) {
    const auto answer = ScriptHost::run("tell application id \"com.google.Chrome\" to return true");
    ASSERT_TRUE(std::holds_alternative<ScriptHost::Error>(answer));
    EXPECT_EQ(std::get<ScriptHost::Error>(answer).number, ScriptHost::notAvailable);

    // Being allowed to ask the user makes no difference when there is no target.
    for (bool ask : {false, true})
        EXPECT_EQ(AppleEventsPermission::determine("com.google.Chrome", ask), AppleEventsPermission::targetNotRunning);

    const auto windows = WindowSystem::current();
    EXPECT_FALSE(windows->trusted());
    EXPECT_FALSE(windows->windows(1));
    EXPECT_FALSE(windows->raise(1, 1));
    EXPECT_FALSE(windows->makeMain(1, 1));
    EXPECT_FALSE(windows->setMinimised(1, 1, false));
    EXPECT_FALSE(windows->activate("com.google.Chrome"));
    EXPECT_TRUE(windows->onScreen().empty());
}

TEST(StandIns, SeamsReplaceAndRestore) {
    QStringList scripts;
    ScriptHost::setForTesting([&](const QString& source) -> ScriptHost::Answer {
        scripts << source;
        return QVariant(true);
    });
    EXPECT_EQ(ScriptHost::run("x"), ScriptHost::Answer(QVariant(true)));
    EXPECT_EQ(scripts, QStringList("x"));
    ScriptHost::setForTesting();
    EXPECT_TRUE(std::holds_alternative<ScriptHost::Error>(ScriptHost::run("x")));

    // The fake's answer depends on ask, so the 0 below also shows that the flag is passed through.
    AppleEventsPermission::setForTesting([](const QString&, bool ask) { return ask ? 0 : -1744; });
    EXPECT_EQ(AppleEventsPermission::determine("a", true), 0);
    AppleEventsPermission::setForTesting();
    EXPECT_EQ(AppleEventsPermission::determine("a", true), AppleEventsPermission::targetNotRunning);

    auto replaced = std::make_shared<WindowSystem::System>();
    WindowSystem::setForTesting(replaced);
    EXPECT_EQ(WindowSystem::current(), replaced);
    WindowSystem::setForTesting();
    // Restoring need not give a particular object back, only not the fake.
    EXPECT_NE(WindowSystem::current(), replaced);
}

TEST(ProcessRunner, RunsWithoutAShellAndReportsTheStatus) {
    // The program's own exit status comes back unchanged.
    EXPECT_EQ(ProcessRunner::run("/bin/sh", {"-c", "exit 3"}), 3);
    EXPECT_EQ(ProcessRunner::run("/bin/echo", {"$(exit 4)"}), 0);   // an argument, never shell text
    // A program that cannot be started gives an empty optional, which differs from every exit
    // status.
    EXPECT_FALSE(ProcessRunner::run("/nonexistent/tccutil", {"reset", "AppleEvents", "x"}));
    QStringList ran;
    ProcessRunner::setForTesting([&](const QString& program, const QStringList& arguments) -> std::optional<int> {
        ran << program << arguments;
        return 0;
    });
    EXPECT_EQ(ProcessRunner::run("/usr/bin/tccutil", {"reset"}), 0);
    // Program and arguments arrive separately and are joined only in this list.
    EXPECT_EQ(ran, QStringList({"/usr/bin/tccutil", "reset"}));
    ProcessRunner::setForTesting();
}

TEST(Log, OneEntryIsOneLineWhateverItQuotes) {
    // Line feed, carriage return and tab get their short escapes. Other control characters and the
    // line separator U+2028 become their code in at least four hex digits, so 0x85 is written as
    // 0085. The middle dot stays as it is.
    const struct {
        QString message;
        QString logged;
    } cases[] = {
        {"extension 1.0 in Chrome · Work", "extension 1.0 in Chrome · Work"},
        {"extension 1\nbrowser link moved from A to B", "extension 1\\nbrowser link moved from A to B"},
        {"via tab\r\n", "via tab\\r\\n"},
        {"a\tb", "a\\tb"},
        {QString("\x1b[31mred\x7f") + QChar(0x85) + QChar(0x2028), "\\u{001b}[31mred\\u{007f}\\u{0085}\\u{2028}"},
    };
    QStringList seen;
    Log::setSinkForTesting([&](Log::Level, const QString&, const QString& message) { seen << message; });
    for (const auto& c : cases)
        Log::info("extension", c.message);
    // The sink refers to seen, so it is removed before the ASSERT below can leave the test early.
    Log::setSinkForTesting();
    // One entry per message, even for those with line breaks; the loop below relies on this count
    // for its indexes.
    ASSERT_EQ(seen.size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(seen[qsizetype(i)], cases[i].logged) << cases[i].logged.toStdString();
}
