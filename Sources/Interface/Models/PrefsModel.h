#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class Prefs;

// The preferences as the views read them. The look (colour mode, more contrast, less
// transparency) is the identity of the panel's content: when it changes, the colour set is read
// again first (Theme::update), then lookChanged tells the views to rebuild. Main thread only; it
// keeps the preferences alive.
class PrefsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application around its preferences")

    // The look as one text, "colours/contrast/solid": equal looks give equal texts.
    Q_PROPERTY(QString look READ look NOTIFY lookChanged)

public:
    explicit PrefsModel(std::shared_ptr<Prefs> prefs, QObject* parent = nullptr);

    Prefs& prefs() const { return *prefs_; }
    QString look() const;

signals:
    void lookChanged();

private:
    std::shared_ptr<Prefs> prefs_;
};
