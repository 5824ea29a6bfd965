#pragma once

#include "Interface/Controls/A11y.h"
#include "Interface/Setup/SetupWindow.h"
#include "Interface/SetupFixture.h"
#include "Store/PrefsKeys.h"
#include "Store/SystemState.h"
#include "Support/LoginSystem.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

// The pages' system reads the browsers' folders.
inline std::shared_ptr<LoginSystem> readableSystem() {
    auto system = std::make_shared<LoginSystem>();
    system->readable = true;
    return system;
}

// A setup window on one page, shown, over the fake system and the store's index; its items are
// found by object name through the visual tree (where a Repeater's rows are).
class SetupPageTest : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        SystemState::setForTesting(login);
    }
    void TearDown() override {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SystemState::setForTesting();
        SetupTest::TearDown();
    }

    // A window opened on page, shown, with its first re-check answered.
    void open(const QString& page) {
        ASSERT_TRUE(defaults()->set(PrefsKeys::setupPage, page));
        prefs = std::make_shared<Prefs>(defaults());
        auto model = makeModel();
        if (problem)
            model->setHotKeyProblem(problem);
        window = std::make_unique<SetupWindow>(std::move(model));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->requestActivate();
        QCoreApplication::processEvents();
        answer();
        ASSERT_EQ(window->model().page(), page);
    }
    // A re-check a second later, answered.
    void tick() {
        queue.advance(1);
        answer();
    }
    static QQuickItem* find(QQuickItem* from, const QString& name) {
        if (from->objectName() == name)
            return from;
        for (QQuickItem* child : from->childItems()) {
            if (QQuickItem* found = find(child, name))
                return found;
        }
        return nullptr;
    }
    QQuickItem* item(const QString& name) const {
        QQuickItem* found = find(window->root(), name);
        EXPECT_TRUE(found) << "no item " << name.toStdString();
        return found;
    }
    QVariant read(const QString& name, const char* property) const {
        QQuickItem* found = item(name);
        return found ? found->property(property) : QVariant();
    }
    bool press(const QString& label) { return A11y::press(label, window.get()); }
    // The rows of a group that show, top to bottom: label, the text its control shows (or its
    // description where the control is not text), and whether a divider stands above it.
    struct Row {
        QString label;
        QString desc;
        bool divider;
    };
    std::vector<Row> rows(const QString& group) const {
        std::vector<Row> result;
        collect(item(group), result);
        return result;
    }
    static void collect(QQuickItem* from, std::vector<Row>& into) {
        if (!from || !from->isVisible())
            return;
        if (QString(from->metaObject()->className()).startsWith("SettingsRow")) {
            into.push_back({from->property("label").toString(), from->property("shownDesc").toString(),
                            from->property("divider").toBool()});
            return;
        }
        for (QQuickItem* child : from->childItems())
            collect(child, into);
    }

    std::shared_ptr<LoginSystem> login = readableSystem();
    SetupModel::HotKeyProblem problem;
    std::unique_ptr<SetupWindow> window;
};
