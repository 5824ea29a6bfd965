#pragma once

#include "Interface/Controls/ProfileValue.h"
#include "Interface/Controls/Texts.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <vector>

// The texts of the toasts, worked out from what the controller hands each card. Every text from
// outside (a profile's or an app's name, a reason, a site) stays plain: a bold lead is a run of
// its own, never markup.
namespace ToastTexts {

// Where a routed link came from, as the detail line leads with it.
enum class SourceKind { none, app, copied };

// The opened-in card's detail line: the reason (the browser's name when it is empty), led by the
// source: bold "copied link" or bold "from " + the app's name, then " · ". An app already named in
// the reason (an app rule's "always from Slack") leads with nothing.
std::vector<Texts::StyledRun> detail(const QString& why, const QString& browserName, SourceKind source,
                                     const QString& appName);

// The undo button's text: the Chromium family opens the link again elsewhere ("Undo"); the
// others can only be asked for another profile.
QString undoLabel(Family family);
// The key the undo button names, as Qt names Control-Z here ("Ctrl+Z"), and its hint.
QString undoKey();
QString undoHint();
// What a card tells assistive applications of the key that gives it the keyboard (Super+N).
QString keyboardHint();

// The reason with its first character upper-cased and the rest as it is.
QString sentence(const QString& why);

// The app-offer card's three texts.
struct Offer {
    QString title;
    QString line;
    QString button;
    bool operator==(const Offer&) const = default;
};
// opened: the link went to the app; otherwise the site opened the app and may send its links there.
Offer offer(bool opened, const QString& site, const QString& appName);

}

// The same for the views: the QML singleton ToastTexts.
class ToastTextsObject : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ToastTexts)
    QML_SINGLETON
public:
    explicit ToastTextsObject(QObject* parent = nullptr) : QObject(parent) {}

    // The detail line as {text, bold} runs; source is "", "app" or "copied".
    Q_INVOKABLE QVariantList detail(const ProfileValue& profile, const QString& why, const QString& source,
                                    const QString& appName) const;
    Q_INVOKABLE QString undoLabel(const ProfileValue& profile) const;
    Q_INVOKABLE QString undoKey() const { return ToastTexts::undoKey(); }
    Q_INVOKABLE QString undoHint() const { return ToastTexts::undoHint(); }
    Q_INVOKABLE QString keyboardHint() const { return ToastTexts::keyboardHint(); }
    Q_INVOKABLE QString sentence(const QString& why) const { return ToastTexts::sentence(why); }
    // {title, line, button}; kind is "offer" or "opened".
    Q_INVOKABLE QVariantMap offer(const QString& kind, const QString& site, const QString& appName) const;
};
