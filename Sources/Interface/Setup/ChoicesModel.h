#pragma once

#include "Interface/Setup/SetupModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// What the setup's choices and page-search pages show and write: the panel shortcut's row, the profile order and
// colour pickers, the four link-handling switches and page search, all read from and written to the
// preferences at once. Turning "Switch to an open tab" on asks the system now about Apple events
// to the running Chromium-family browsers. Main thread only.
class ChoicesModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SetupModel* setup READ setup WRITE setSetup NOTIFY setupChanged)
    Q_PROPERTY(QString panelText READ panelText NOTIFY prefsChanged)
    Q_PROPERTY(QVariantList orders READ orders CONSTANT)
    Q_PROPERTY(QString order READ order WRITE setOrder NOTIFY prefsChanged)
    Q_PROPERTY(QVariantList colourModes READ colourModes CONSTANT)
    Q_PROPERTY(QString colours READ colours WRITE setColours NOTIFY prefsChanged)
    Q_PROPERTY(QString coloursText READ coloursText NOTIFY prefsChanged)
    Q_PROPERTY(QString expandText READ expandText CONSTANT)
    Q_PROPERTY(bool cleanLinks READ cleanLinks WRITE setCleanLinks NOTIFY prefsChanged)
    Q_PROPERTY(bool expandShortLinks READ expandShortLinks WRITE setExpandShortLinks NOTIFY prefsChanged)
    Q_PROPERTY(bool reuseTabs READ reuseTabs WRITE setReuseTabs NOTIFY prefsChanged)
    Q_PROPERTY(bool spotlight READ spotlight WRITE setSpotlight NOTIFY prefsChanged)
    Q_PROPERTY(bool pageSearch READ pageSearch WRITE setPageSearch NOTIFY prefsChanged)
public:
    explicit ChoicesModel(QObject* parent = nullptr);

    SetupModel* setup() const { return setup_; }
    void setSetup(SetupModel* setup);

    // The panel shortcut's problem, else the row's description.
    QString panelText() const;
    static QVariantList orders();
    QString order() const;
    void setOrder(const QString& value);
    static QVariantList colourModes();
    QString colours() const;
    void setColours(const QString& value);
    QString coloursText() const;
    static QString expandText();

    bool cleanLinks() const;
    void setCleanLinks(bool on);
    bool expandShortLinks() const;
    void setExpandShortLinks(bool on);
    bool reuseTabs() const;
    // Turned on, it also asks about Apple events to the running Chromium-family browsers.
    void setReuseTabs(bool on);
    bool spotlight() const;
    void setSpotlight(bool on);
    bool pageSearch() const;
    void setPageSearch(bool on);

    // A shortcut was recorded: the shell registers the shortcuts again and its problem may differ.
    Q_INVOKABLE void shortcutRecorded();

signals:
    void setupChanged();
    void prefsChanged();

private:
    Prefs* prefs() const;

    QPointer<SetupModel> setup_;
    QList<QMetaObject::Connection> following_;
};
