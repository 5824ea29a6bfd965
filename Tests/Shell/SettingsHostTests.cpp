/*
 * Runs SettingsHost under the delegate's fixture, first opened through the delegate and then built
 * directly. The first test puts a system shortcut list on disk, launches, and reads the clash from
 * the General tab's row. The second follows one host through a close by the user and another
 * through its own destruction. Both watch the window through a QPointer, which turns null once the
 * window is really deleted.
 */
#include "Interface/Settings/SettingsWindow.h"
#include "Platform/PropertyList.h"
#include "Shell/DelegateFixture.h"
#include "Shell/SettingsHost.h"
#include "Support/QmlScene.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQuickItem>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

TEST_F(DelegateTest, TheGeneralTabNamesTheSystemShortcutItsPanelKeyClashesWith) {
    // The system switches input sources with Control-Option-Space, the panel's default.
    const QVariantMap inputSources = {
        {"enabled", true}, {"value", QVariantMap{{"type", "standard"}, {"parameters", QVariantList{32, 49, 0xC0000}}}}};
    const auto bytes = PropertyList::serialize(QVariantMap{{"AppleSymbolicHotKeys", QVariantMap{{"60", inputSources}}}},
                                               PropertyList::Format::binary);
    ASSERT_TRUE(bytes);
    home.write("Library/Preferences/com.apple.symbolichotkeys.plist", *bytes);
    launch();
    settle();
    delegate->showSettings(QString("General"));
    // dynamic_cast gives null for a missing window and for one of another kind, so the assertion
    // below covers both.
    auto* host = dynamic_cast<SettingsHost*>(delegate->settingsWindow());
    ASSERT_TRUE(host && host->window());
    queue.drain();
    QQuickItem* row = shown(host->window()->root(), "openPanel");
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->property("desc").toString().startsWith("macOS uses this to switch input sources,"))
        << row->property("desc").toString().toStdString();

    // The window goes with the delegate that holds it.
    const QPointer<SettingsWindow> window = host->window();
    delegate.reset();
    // No event loop runs here, so the pending deletion is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
}

TEST_F(DelegateTest, TheHostHearsItsWindowCloseOnceAndNotItsOwnCloseOnTheWayOut) {
    launch();
    settle();
    std::vector<AppDelegate::Window*> told;
    // The callback refers to told, which is declared before the hosts and so outlives them, even
    // when shut is destroyed at the end of the test.
    const auto tell = [&](AppDelegate::Window* closed) { told.push_back(closed); };

    const auto host = [&] {
        return std::make_unique<SettingsHost>(
            SettingsModel::Facilities{}, store(), delegate->prefs(), [] {}, QString("General"), tell);
    };

    const auto shut = host();
    shut->window()->close();
    shut->window()->close();
    EXPECT_EQ(told, std::vector<AppDelegate::Window*>{shut.get()}) << "a close tells the delegate once";

    // A host let go with its window open closes it quietly: the delegate dropped it already.
    auto dropped = host();
    const QPointer<SettingsWindow> window = dropped->window();
    dropped.reset();
    // The one entry is still the close of shut; dropped has added none.
    EXPECT_EQ(told.size(), 1u);
    // The window outlives its host, already closed, until its deferred deletion is delivered.
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isClosed());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
}
