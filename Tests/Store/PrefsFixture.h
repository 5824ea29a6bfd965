#pragma once

#include "Platform/DisplayOptions.h"
#include "Platform/ManagedDefaults.h"
#include "Platform/PropertyList.h"
#include "Platform/UserDefaults.h"
#include "Store/Prefs.h"
#include "Support/FixedClock.h"
#include "Support/TestHome.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// Preferences over a suite in a temporary home; the administrator's file is one of the test's own
// (absent until written), the display settings are the stand-in's, and list refreshes are
// recorded instead of run.
class PrefsTest : public ::testing::Test {
protected:
    static constexpr double now = 1.8e9;

    void SetUp() override {
        ManagedDefaults::setForTesting(managedPath(), ::getuid());
        DisplayOptions::setForTesting();
        Prefs::setListRefreshForTesting([this](Prefs::ListRefresh which) { refreshes.push_back(which); });
    }
    void TearDown() override {
        Prefs::setListRefreshForTesting();
        DisplayOptions::setForTesting();
        ManagedDefaults::setForTesting();
        Colours::setMode(ColourMode::full);
    }

    // Where the application reads its suites (Paths::preferences()).
    QString folder() const { return home.path() + "/.config/Brevanto"; }
    QString managedPath() const { return home.path() + "/managed.plist"; }

    // The standard suite: the only one an administrator's file reaches.
    std::shared_ptr<UserDefaults> defaults(const QString& suite = UserDefaults::standardSuite()) const {
        return std::make_shared<UserDefaults>(suite, folder());
    }

    void writeManaged(const QVariantMap& values, mode_t mode = 0644) const {
        const auto bytes = PropertyList::serialize(values, PropertyList::Format::xml);
        ASSERT_TRUE(bytes);
        QFile file(managedPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(*bytes), bytes->size());
        file.close();
        ASSERT_EQ(::chmod(QFile::encodeName(managedPath()).constData(), mode), 0);
    }

    FixedClock clock{now};
    TestHome home;
    std::vector<Prefs::ListRefresh> refreshes;
};

// Profiles of one browser, made from (id, name, email).
inline std::vector<ProfilePtr> makeProfiles(const QString& bundleID,
                                            const std::vector<std::array<QString, 3>>& fields) {
    const BrowserPtr browser = Browser::make("Chrome", bundleID, "", Family::chromium, "/x");
    std::vector<Browser::ProfileFields> list;
    for (const auto& [id, name, email] : fields)
        list.push_back(Browser::ProfileFields{id, name, email, {}, {}, {}, {}});
    browser->setProfiles(std::move(list));
    return browser->profiles();
}
