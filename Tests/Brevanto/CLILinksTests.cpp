#include "Brevanto/CLI.h"

#include "Links/CleanRules.h"
#include "Support/TestHome.h"

#include <gtest/gtest.h>

TEST(CLIClean, PrintsTheCleanedLinkInTheAccountsForm) {
    TestHome home;   // no cached rule list: the built-in one
    CleanRules::resetForTesting();
    const struct {
        QString argument;
        int status;
        QStringList out;
    } cases[] = {
        {"https://a.example/p?id=1&utm_source=x", 0, {"https://a.example/p?id=1"}},
        {"https://a.example/p?id=1", 0, {"https://a.example/p?id=1"}},
        // With an address, a Google service link takes the account's form; others are only cleaned.
        {"https://docs.google.com/d/u/1/x?utm_source=x  a@b.example",
         0,
         {"https://docs.google.com/d/x?authuser=a@b.example"}},
        {"https://a.example/?utm_source=x a@b.example third", 0, {"https://a.example/"}},
        {"   https://a.example/?fbclid=1   ", 0, {"https://a.example/"}},
        // No link at all: said on standard error.
        {"   ", 2, {}},
    };
    for (const auto& c : cases) {
        QStringList out;
        const CLI::Print print = [&](const QString& line) { out << line; };
        EXPECT_EQ(CLI::run("--clean", c.argument, print), c.status) << c.argument.toStdString();
        EXPECT_EQ(out, c.out) << c.argument.toStdString();
    }
    CleanRules::resetForTesting();
}
