#include "Base/Paths.h"
#include "Support/TestHome.h"

#include <gtest/gtest.h>

TEST(Paths, FoldersFollowTheHome) {
    TestHome home;
    EXPECT_EQ(Paths::home(), home.path());
    EXPECT_EQ(Paths::appSupport(), home.path() + "/Library/Application Support");
    EXPECT_EQ(Paths::cache(), home.cache());
}

TEST(Paths, PlainComponents) {
    for (const char* name : {"Default", "Profile 1", "a..b", ".hidden"})
        EXPECT_TRUE(isPlainComponent(QString(name))) << name;
    for (const char* name : {"", ".", "..", "a/b", "/etc", "../x"})
        EXPECT_FALSE(isPlainComponent(QString(name))) << name;
}
