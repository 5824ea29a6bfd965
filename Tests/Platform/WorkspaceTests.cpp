/*
 * Checks how the path of an application, a desktop entry or a bundle, becomes the command that
 * runs it, and that a start which cannot work is reported as an error value. The applications are
 * laid out in a TestHome.
 */
#include "Platform/Workspace.h"

#include "Support/Bundles.h"
#include "Support/TestHome.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(Workspace, CommandOfEachLayout) {
    TestHome home;
    const QString program = home.program("bin/browser");
    // The field code %U is a place for links and not an argument, so the expected command is the
    // program and --x alone.
    const QString entry = home.write(".local/share/applications/b.desktop", desktopEntry("B", program + " --x %U"));
    const QString bundle = writeBundle(home.path() + "/Applications", "Chrome", "com.google.Chrome", {"https"}, "1.0",
                                       {{"CFBundleExecutable", "Chrome"}});
    home.program("Applications/Chrome.app/Contents/MacOS/Chrome");
    // From Contents/MacOS three steps up lead out of Out.app. An executable named that way yields
    // no command.
    const QString climbing = writeBundle(home.path() + "/Applications", "Out", "com.example.out", {"https"}, "1.0",
                                         {{"CFBundleExecutable", "../../../bin/browser"}});
    const QString unnamed = writeBundle(home.path() + "/Applications", "None", "com.example.none");
    const struct {
        QString application;
        std::optional<QStringList> command;
    } cases[] = {
        {entry, QStringList{program, "--x"}},
        {bundle, QStringList{bundle + "/Contents/MacOS/Chrome"}},
        {climbing, std::nullopt},
        {unnamed, std::nullopt},
        {home.path() + "/missing.desktop", std::nullopt},
        {program, std::nullopt},   // a program is no application
    };
    for (const auto& c : cases)
        EXPECT_EQ(Workspace::command(c.application), c.command) << c.application.toStdString();
}

TEST(Workspace, StartFailuresAreErrors) {
    TestHome home;
    const QString notExecutable = home.write("bin/plain", "#!/bin/sh\n");
    const QString entry = home.write(".local/share/applications/b.desktop", desktopEntry("B", home.program("bin/b")));
    QFile::setPermissions(home.path() + "/bin/b", QFile::ReadOwner);   // no longer runnable
    const auto system = Workspace::current();
    // Three ways to fail: an entry whose program has lost its execute permission, a plain file
    // that is no application, and a bundle that does not exist.
    for (const QString& application : {entry, notExecutable, home.path() + "/nothing.app"}) {
        const auto result = system->launch(application, {"--x"});
        // This has to be an ASSERT, since std::get throws when the result holds something else.
        ASSERT_TRUE(std::holds_alternative<Workspace::Error>(result)) << application.toStdString();
        EXPECT_FALSE(std::get<Workspace::Error>(result).description.isEmpty());
    }
}
