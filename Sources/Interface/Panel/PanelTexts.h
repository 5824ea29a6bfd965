#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The texts of the picker and the footer for the views: the QML singleton PanelTexts.
class PanelTextsObject : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PanelTexts)
    QML_SINGLETON
public:
    explicit PanelTextsObject(QObject* parent = nullptr) : QObject(parent) {}

    // LinkText::parts as {userInfo, host, port, rest}; an empty map when the link shows as it is.
    Q_INVOKABLE QVariantMap linkParts(const QString& url) const;
    Q_INVOKABLE QString ago(double then, double now) const;
    // The clock's now, in seconds since 1970.
    Q_INVOKABLE double now() const;
};
