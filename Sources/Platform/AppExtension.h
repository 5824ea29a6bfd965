#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>
#include <utility>
#include <vector>

// The app-extension machinery that hands a Safari web extension's messages to native code: one
// request's input items, the keys under which an item carries the message and the Safari
// profile, and the completion that returns the answer. No browser here makes such requests; the
// handler's driver and the tests make them.
namespace AppExtension {

// The keys of an item's user information.
inline const QString messageKey = QStringLiteral("message");   // the message, a map
inline const QString profileKey = QStringLiteral("profile");   // the profile: a QUuid or a text

struct Item {
    QVariantMap userInfo;
};

class Context {
public:
    // Each input item; nothing stands for an input that is not an extension item.
    explicit Context(std::vector<std::optional<Item>> inputItems) : inputItems_(std::move(inputItems)) {}

    const std::vector<std::optional<Item>>& inputItems() const { return inputItems_; }

    // Ends the request with its answer items.
    void completeRequest(std::vector<Item> items) { completed_ = std::move(items); }
    // The answer items once the request was completed.
    const std::optional<std::vector<Item>>& completed() const { return completed_; }

private:
    std::vector<std::optional<Item>> inputItems_;
    std::optional<std::vector<Item>> completed_;
};

}
