#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class Prefs;

// The preferences as the views read them. The look (colour mode, more contrast, less
// transparency): when it changes, the colour set is read again first (Theme::update), then
// lookChanged tells the views (the panel keeps its content; the settings' pane and the setup's
// page are made anew). Main thread only; it keeps the preferences alive.
class PrefsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application around its preferences")

    // The look as one text, "colours/contrast/solid": equal looks give equal texts.
    Q_PROPERTY(QString look READ look NOTIFY lookChanged)
    // Links are left where they were clicked; writing it saves the preference at once.
    Q_PROPERTY(bool routingOff READ routingOff WRITE setRoutingOff NOTIFY routingOffChanged)
    // The labels of the global shortcuts that show the panel and open the copied link.
    Q_PROPERTY(QString hotKeyLabel READ hotKeyLabel NOTIFY hotKeyLabelChanged)
    Q_PROPERTY(QString clipKeyLabel READ clipKeyLabel NOTIFY clipKeyLabelChanged)

public:
    explicit PrefsModel(std::shared_ptr<Prefs> prefs, QObject* parent = nullptr);

    Prefs& prefs() const { return *prefs_; }
    QString look() const;
    bool routingOff() const;
    void setRoutingOff(bool value);

    QString hotKeyLabel() const;
    QString clipKeyLabel() const;

signals:
    void lookChanged();
    void routingOffChanged();
    void hotKeyLabelChanged();
    void clipKeyLabelChanged();

private:
    std::shared_ptr<Prefs> prefs_;
};
