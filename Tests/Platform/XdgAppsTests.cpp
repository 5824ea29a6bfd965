/*
 * Checks the texts and files through which an application registers with the desktop: Exec lines,
 * lists of default applications and files in the user's folders. What XdgApps writes is read back
 * with DesktopEntries where possible, so the writer and the reader are held to the same rules. The
 * functions that write files return nullopt for success and an error otherwise.
 */
#include "Platform/DesktopEntries.h"
#include "Platform/XdgApps.h"
#include "Support/TestHome.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(XdgApps, ExecLinesQuoteOnlyWhatNeedsItAndTheDesktopReadsThemBack) {
    const TestHome home;
    // The program's folder below the home, as written in the Exec line after the home's path.
    const struct {
        const char* name;
        // A backslash passes through two layers: the entry file's own string escapes and the
        // quoting of the Exec line. A dollar sign therefore has two backslashes before it in the
        // file, written as four here, and one backslash in the folder's name becomes four in the
        // file, eight here. The braces stand for the home's path.
        const char* written;   // the argument as the line writes it; "" for the folder as it is
    } cases[] = {
        {"plain", ""},
        {"dots.and-dashes_1", ""},
        {"with space", "\"{}/Apps/with space/Brevanto\""},
        {"dollar$HOME", "\"{}/Apps/dollar\\\\$HOME/Brevanto\""},
        {"quote\"d", "\"{}/Apps/quote\\\\\"d/Brevanto\""},
        {"back`tick`", "\"{}/Apps/back\\\\`tick\\\\`/Brevanto\""},
        {"back\\slash", "\"{}/Apps/back\\\\\\\\slash/Brevanto\""},
        {"it's", "\"{}/Apps/it's/Brevanto\""},
        {"semi;colon", "\"{}/Apps/semi;colon/Brevanto\""},
        {"tilde~", "\"{}/Apps/tilde~/Brevanto\""},
    };
    for (const auto& c : cases) {
        const QString program = home.program(QString("Apps/") + c.name + "/Brevanto");
        const auto exec = XdgApps::execLine({program}, "%U");
        ASSERT_TRUE(exec) << c.name;
        // An empty string means that the path needs no quotes, so the program itself is expected.
        const QString written = *c.written ? QString(c.written).replace("{}", home.path()) : program;
        EXPECT_EQ(*exec, written + " %U") << c.name;
        const QString file = home.write(".local/share/applications/x.desktop",
                                        XdgApps::entryText("X", *exec, {"x-scheme-handler/https"}));
        const auto entry = DesktopEntries::read(file);
        ASSERT_TRUE(entry) << c.name << " " << exec->toStdString();
        // The command must be the exact path again, as one argument, with the quotes undone and %U
        // left out.
        EXPECT_EQ(entry->command, QStringList{program}) << c.name;
        EXPECT_TRUE(entry->opens(u"https")) << c.name;
    }
    // A literal percent sign is doubled, as the entry's own field codes are not.
    EXPECT_EQ(XdgApps::execLine({"/a/100%/b", "-x"}, "%U"), "/a/100%%/b -x %U");
    // Quoting is decided for each argument: the path with a space gets quotes, -x stays bare.
    // Without a field code nothing is appended.
    EXPECT_EQ(XdgApps::execLine({"/a b/c", "-x"}), "\"/a b/c\" -x");
    // A line break would end the Exec line early, so it is refused, as are an empty program name
    // and an empty command.
    EXPECT_FALSE(XdgApps::execLine({"/a/b\nc"}));
    EXPECT_FALSE(XdgApps::execLine({""}));
    EXPECT_FALSE(XdgApps::execLine({}));
}

TEST(XdgApps, DefaultsReplaceTheirLinesAndKeepEveryOtherLine) {
    const QStringList types{"x-scheme-handler/http", "x-scheme-handler/https"};
    // The texts are compared whole, blank lines included. In the second case the last line has no
    // line break; it gets one, then a blank line sets the new group apart. In the last case the
    // missing types go before the blank line that closes the group, in the order of the types
    // list.
    const struct {
        const char* name;
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"no file", "",
         "[Default Applications]\nx-scheme-handler/http=b.desktop;\nx-scheme-handler/https=b.desktop;\n"},
        {"no group", "# mine\n[Added Associations]\ntext/plain=ed.desktop;",
         "# mine\n[Added Associations]\ntext/plain=ed.desktop;\n\n[Default Applications]\n"
         "x-scheme-handler/http=b.desktop;\nx-scheme-handler/https=b.desktop;\n"},
        {"lines replaced in place, duplicates dropped, other groups untouched",
         "[Default Applications]\n# browsers\nx-scheme-handler/https = "
         "firefox.desktop;\nx-scheme-handler/mailto=tb.desktop\n"
         "x-scheme-handler/https=old.desktop\nx-scheme-handler/http=firefox.desktop;chromium.desktop;\n\n"
         "[Added Associations]\nx-scheme-handler/https=firefox.desktop;\n",
         "[Default Applications]\n# browsers\nx-scheme-handler/https=b.desktop;\nx-scheme-handler/mailto=tb.desktop\n"
         "x-scheme-handler/http=b.desktop;\n\n"
         "[Added Associations]\nx-scheme-handler/https=firefox.desktop;\n"},
        {"missing types at the end of the group",
         "[Default Applications]\ntext/html=firefox.desktop\n\n[Removed Associations]\ntext/x=y.desktop\n",
         "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/http=b.desktop;\n"
         "x-scheme-handler/https=b.desktop;\n\n[Removed Associations]\ntext/x=y.desktop\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XdgApps::withDefaults(c.before, "b.desktop", types), c.after) << c.name;
}

TEST(XdgApps, SetDefaultWritesTheUsersListsInTheirOrder) {
    const TestHome home;
    const QString program = home.program("bin/browser");
    home.write(".local/share/applications/b.desktop", desktopEntry("B", program));
    home.write(".local/share/applications/firefox.desktop", desktopEntry("Firefox", program));
    // A desktop's own list comes before the common one, so it must change too.
    const QByteArray previous = qgetenv("XDG_CURRENT_DESKTOP");
    // Two desktops are named, and each has a list of its own under its name in lower case:
    // test-mimeapps.list, written below, and other-mimeapps.list, which stays absent.
    qputenv("XDG_CURRENT_DESKTOP", "Test:Other");
    home.write(".config/test-mimeapps.list", "[Default Applications]\nx-scheme-handler/https=firefox.desktop;\n");
    // Shows first that the desktop's own list is in force; otherwise the change to b.desktop below
    // would prove nothing about it.
    EXPECT_EQ(DesktopEntries::defaultFor(u"x-scheme-handler/https")->id, "firefox.desktop");

    EXPECT_EQ(XdgApps::setDefault("b.desktop", {"x-scheme-handler/https"}), std::nullopt);
    EXPECT_EQ(DesktopEntries::defaultFor(u"x-scheme-handler/https")->id, "b.desktop");
    EXPECT_TRUE(QFile::exists(home.path() + "/.config/mimeapps.list"));
    EXPECT_FALSE(QFile::exists(home.path() + "/.config/other-mimeapps.list"));   // made only where one was
    qputenv("XDG_CURRENT_DESKTOP", previous);
    // An empty value may mean that the variable was not set at all, so it is removed again and not
    // left empty.
    if (previous.isEmpty())
        qunsetenv("XDG_CURRENT_DESKTOP");
}

TEST(XdgApps, UserFilesAreMadeAndRemoved) {
    const TestHome home;
    const QString file = XdgApps::autostart() + "/a.desktop";
    EXPECT_EQ(file, home.path() + "/.config/autostart/a.desktop");
    EXPECT_EQ(XdgApps::writeUserFile(file, "x"), std::nullopt);
    // Other users may neither read nor write the file.
    EXPECT_EQ(QFile(file).permissions() & (QFile::ReadOther | QFile::WriteOther), 0);
    EXPECT_EQ(XdgApps::removeUserFile(file), std::nullopt);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(XdgApps::removeUserFile(file), std::nullopt);   // already gone
    // A link where the file goes is never written through.
    QFile::link(home.path() + "/elsewhere", file);
    // True here means that an error came back. The link's target does not exist, so writing
    // through the link would have created it.
    EXPECT_TRUE(XdgApps::writeUserFile(file, "x"));
    EXPECT_FALSE(QFile::exists(home.path() + "/elsewhere"));
}

}
