// Every text a user meets in the panel, its banners, the settings and setup says what this
// computer does: no other system's names, keys or settings pages, except in a sentence that says
// the thing is not available here.

#include "Interface/Controls/A11y.h"
#include "Interface/PanelFixture.h"
#include "Interface/QmlModule.h"
#include "Interface/Settings/SettingsModel.h"
#include "Interface/SetupFixture.h"
#include "Store/Store.h"
#include "Support/LoginSystem.h"
#include "Support/ThisComputerWords.h"

#include <QQmlComponent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// What the items show and hold to show: drawn texts, descriptions, hints and tooltips of every
// item that shows, then what the accessibility walk reads out.
void collect(const QQuickItem* item, QStringList& into) {
    if (!item->isVisible())
        return;
    for (const char* name : {"text", "desc", "shownDesc", "more", "tip", "title", "label", "doneText", "note"}) {
        const QVariant value = item->property(name);
        if (value.typeId() == QMetaType::QString && !value.toString().isEmpty())
            into << value.toString();
    }
    for (const QQuickItem* child : item->childItems())
        collect(child, into);
}

QStringList everything(QQuickWindow& window) {
    QStringList texts;
    collect(window.contentItem(), texts);
    for (const A11y::Item& each : A11y::items(&window))
        texts << each.name << each.help << each.value;
    texts.removeAll(QString());
    return texts;
}

// A view of the module made with its inputs in a window of its own, laid out at its size.
class View {
public:
    View(QQmlEngine& engine, QStringView file, const QVariantMap& inputs) {
        QQmlComponent component(&engine, QmlModule::url(file));
        root_.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(inputs)));
        EXPECT_TRUE(root_) << component.errorString().toStdString();
        if (!root_)
            return;
        root_->setParentItem(window.contentItem());
        root_->setWidth(640);
        window.resize(640, std::max(200, qRound(root_->implicitHeight())));
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
    }
    ~View() { root_.reset(); }   // items before their window

    QQuickWindow window;

private:
    std::unique_ptr<QQuickItem> root_;
};

}

class ThisComputerTexts : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        login->readable = false;   // the notes of what cannot be read show too
        SystemState::setForTesting(login);
        QmlModule::prepare(engine);
        const BrowserPtr firefox = setupBrowser("Firefox", "org.mozilla.firefox", Family::firefox, {"default"});
        install({chromeWith({"Work", "Home"}), firefox, safariWith({"Personal", "Work"})});
    }
    void TearDown() override {
        SystemState::setForTesting();
        SetupTest::TearDown();
    }

    std::shared_ptr<LoginSystem> login = std::make_shared<LoginSystem>();
    QQmlEngine engine;
};

TEST_F(ThisComputerTexts, SettingsTabsSayWhatThisComputerDoes) {
    for (const QString tab : {"General", "Links", "Extension", "Sites", "Privacy"}) {
        SettingsModel settings(*store, *prefs, [] {});
        View view(engine, u"Settings/SettingsView.qml",
                  {{QStringLiteral("settings"), QVariant::fromValue(&settings)}, {QStringLiteral("start"), tab}});
        const QStringList texts = everything(view.window);
        EXPECT_GT(texts.size(), 10) << tab.toStdString();
        EXPECT_EQ(foreignTexts(texts), QStringList()) << tab.toStdString();
        if (tab == QLatin1String("General")) {
            EXPECT_TRUE(texts.contains("This computer"));
        }
        if (tab == QLatin1String("Links")) {
            EXPECT_TRUE(texts.contains("Ctrl+Alt+V")) << "the shortcut in Linux names";
        }
    }
}

TEST_F(ThisComputerTexts, SetupPagesSayWhatThisComputerDoes) {
    for (const bool granted : {false, true}) {
        system.diskAccess = granted;
        system.isDefault = granted;
        const std::vector<SetupPages::Page> pages = SetupPages::pages(store->index());
        for (const SetupPages::Page page : pages) {
            const std::string what = SetupPages::rawValue(page).toStdString() + (granted ? ", granted" : "");
            auto model = makeModel();
            model->startAt(page);
            answer();
            View view(engine, u"Setup/SetupView.qml", {{QStringLiteral("setup"), QVariant::fromValue(model.get())}});
            const QStringList texts = everything(view.window);
            EXPECT_GT(texts.size(), 5) << what;
            EXPECT_EQ(foreignTexts(texts), QStringList()) << what;
            if (page == SetupPages::Page::done) {
                EXPECT_TRUE(texts.filter("Press Ctrl+Alt+Space from any app").size() > 0) << what;
            }
            model->stop();
        }
    }
}

// What the first and the last page say is true in each state: the default browser set or not,
// profiles found or none.
TEST_F(ThisComputerTexts, SetupPagesSayWhatIsTrueInEachState) {
    const QString readable = "Your browsers' history can be read. Picks now use your history and sign-ins.";
    const QString nothingYet = "Brevanto can read browser history. Picks use it once a browser profile is found.";
    const QString routed = "Links you click in other apps now go to the right profile.";
    const QString left = "Links you click in other apps go to the right profile once Brevanto is your default "
                         "browser, in Settings › Links.";
    const struct {
        bool isDefault;
        bool profiles;
        QString permissions;   // the history step's line once it is done
        QString done;          // the end of the last page's sentence
        QString defaultRow;    // the summary's default-browser row
    } cases[] = {
        {false, true, readable, left, "Not yet · Settings › Links"},
        {true, true, readable, routed, "Done"},
        {false, false, nothingYet, left, "Not yet · Settings › Links"},
        {true, false, nothingYet, routed, "Done"},
    };
    for (const auto& c : cases) {
        const std::string what =
            std::string(c.isDefault ? "default" : "not default") + (c.profiles ? ", profiles" : ", none");
        system.diskAccess = true;
        system.isDefault = c.isDefault;
        if (!c.profiles)
            install({});
        for (const SetupPages::Page page : {SetupPages::Page::permissions, SetupPages::Page::done}) {
            auto model = makeModel();
            model->startAt(page);
            answer();
            View view(engine, u"Setup/SetupView.qml", {{QStringLiteral("setup"), QVariant::fromValue(model.get())}});
            const QStringList texts = everything(view.window);
            if (page == SetupPages::Page::permissions) {
                EXPECT_TRUE(texts.contains(c.permissions)) << what;
                EXPECT_FALSE(texts.contains(c.permissions == readable ? nothingYet : readable)) << what;
            } else {
                EXPECT_FALSE(texts.filter(c.done).isEmpty()) << what;
                EXPECT_TRUE(texts.filter(c.done == routed ? left : routed).isEmpty()) << what;
                QString row;
                for (const QVariant& each : model->summary()) {
                    if (each.toMap().value("label") == "Default browser")
                        row = each.toMap().value("text").toString();
                }
                EXPECT_EQ(row, c.defaultRow) << what;
                EXPECT_TRUE(texts.contains(row)) << what;
            }
            model->stop();
        }
    }
}

class ThisComputerPanelTexts : public PanelTest {};

TEST_F(ThisComputerPanelTexts, ThePanelAndItsBannersSayWhatThisComputerDoes) {
    // Loading: the first screen a new user sees.
    show();
    QStringList loading = everything(window);
    EXPECT_TRUE(loading.filter("on this computer").size() > 0);
    EXPECT_EQ(foreignTexts(loading), QStringList());
    delete view;
    view = nullptr;

    // Home with a profile whose history could not be read, then each banner the store makes here.
    world->of(1).unreadable = {"History"};
    world->of(2).historyStopped = now - 86400;
    fiveProfiles();
    build();
    show();
    const std::shared_ptr<const Index> index = store->index();
    std::vector<std::pair<const char*, std::optional<Problem>>> banners = {
        {"unreadable", Store::unreadableProblem(*index)},
        {"history stopped", Store::staleProblem(*index)},
    };
    for (const auto& [what, problem] : banners) {
        ASSERT_TRUE(problem) << what;
        store->setProblem(*problem);
        for (const int selection : {0, 1}) {
            store->setSelection(selection);
            frame();
            const QStringList texts = everything(window);
            EXPECT_TRUE(texts.filter(problem->bold).size() > 0) << what;
            EXPECT_EQ(foreignTexts(texts), QStringList()) << what << " on profile " << selection;
        }
    }
}
