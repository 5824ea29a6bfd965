#pragma once

// Views written inline in a window of their own, the module imported, and profiles to show.

#include "BrowserData/Profile.h"
#include "Interface/Controls/ProfileValue.h"
#include "Interface/Controls/Theme.h"
#include "Interface/QmlModule.h"
#include "Store/ColourMode.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

class Scene {
public:
    // What the views leave clear shows this colour (offscreen grabs have no alpha).
    inline static const QColor behind = QColor("#FF00FF");

    Scene() {
        QmlModule::prepare(engine);
        window.setColor(behind);
        window.resize(240, 160);
    }
    ~Scene() { delete root; }   // items before their window

    // The QML of one root item, after the imports of QtQuick, the controls and the module.
    QQuickItem* load(const QString& qml) {
        QQmlComponent component(&engine);
        component.setData(
            (QStringLiteral("import QtQuick\nimport QtQuick.Controls.Basic\nimport Brevanto\n") + qml).toUtf8(),
            QUrl(QStringLiteral("file:///Scene.qml")));
        root = qobject_cast<QQuickItem*>(component.create());
        EXPECT_TRUE(root) << component.errorString().toStdString();
        if (root) {
            root->setParentItem(window.contentItem());
            root->setParent(window.contentItem());
        }
        return root;
    }

    QQuickItem* find(const char* name) const {
        auto* item = root ? root->findChild<QQuickItem*>(QString::fromUtf8(name)) : nullptr;
        EXPECT_TRUE(item) << "no item " << name;
        return item;
    }

    QQmlEngine engine;
    QQuickWindow window;
    QQuickItem* root = nullptr;
};

// An item by its object name among the visual children, which is where a Repeater's rows are
// (findChild follows the object tree, which does not hold them).
inline QQuickItem* shown(QQuickItem* from, const QString& name) {
    if (from->objectName() == name)
        return from;
    for (QQuickItem* child : from->childItems()) {
        if (QQuickItem* found = shown(child, name))
            return found;
    }
    return nullptr;
}

// A profile of a Chromium browser, kept alive by what holds it.
inline ProfileValue profileNamed(const QString& name, std::optional<qint64> colour = std::nullopt,
                                 const QString& id = QStringLiteral("Default")) {
    auto browser = Browser::make(QStringLiteral("Chrome"), QStringLiteral("com.google.Chrome"),
                                 QStringLiteral("/Applications/Google Chrome.app"), Family::chromium,
                                 QStringLiteral("/tmp/Chrome"));
    Browser::ProfileFields fields;
    fields.id = id;
    fields.name = name;
    fields.colour = colour;
    browser->setProfiles({fields});
    return ProfileValue(browser->profiles().front());
}

// A colour mode in force for one scope, announced to the views.
class ScopedMode {
public:
    explicit ScopedMode(ColourMode mode) : before_(Colours::mode()) {
        Colours::setMode(mode);
        Theme::update();
    }
    ~ScopedMode() {
        Colours::setMode(before_);
        Theme::update();
    }

private:
    ColourMode before_;
};
