#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

// Texts the views fill and split. Every text from outside is shown as plain text; a text with
// arguments is filled in one pass, so an argument that itself holds "%2" stays as it is.
namespace Texts {

// One run of a filled text: the pattern's own words (argument -1) or one argument (its index from
// 0). A view styles runs apart, the bold host of a sentence say.
struct Run {
    QString text;
    int argument = -1;
    bool operator==(const Run&) const = default;
};

// The pattern split at its placeholders %1 to %99 (the longest that names an argument); a "%"
// that names none stays as written.
std::vector<Run> runs(QStringView pattern, const QStringList& arguments);
// The runs joined.
QString fill(QStringView pattern, const QStringList& arguments);

// A count as the n that picks a translation's plural form: the count itself, or the largest int
// for a count beyond it (that many is plural in every language), never below 0.
int numerus(qint64 count);

// The key caps of a shortcut as running text names it: "Ctrl+Alt+Space" gives Ctrl, Alt, Space;
// a "+" where a key's name should be is the plus key itself ("Ctrl++").
QStringList keyParts(QStringView label);

// The first user-perceived character of a name, upper-cased; "" for an empty name.
QString initial(QStringView name);

// One run of a paragraph whose parts differ in weight or colour.
struct StyledRun {
    QString text;
    bool bold = false;
    QColor colour;   // invalid: the label's own
};
// The runs as the one markup a Text item reads (StyledText), every run's characters escaped, so
// that what shows is exactly the runs' text; a line break stays a line break.
QString styled(const std::vector<StyledRun>& runs);

}

// The same for the views: the QML singleton Texts.
class TextsObject : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Texts)
    QML_SINGLETON
public:
    explicit TextsObject(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE QString fill(const QString& pattern, const QStringList& arguments) const;
    // A list of {text, argument} objects.
    Q_INVOKABLE QVariantList runs(const QString& pattern, const QStringList& arguments) const;
    Q_INVOKABLE QStringList keyParts(const QString& label) const;
    Q_INVOKABLE QString initial(const QString& name) const;
    // Trims spaces and tabs (Zs and TAB) from both ends; line breaks stay.
    Q_INVOKABLE QString trimmedHorizontal(const QString& text) const;
    Q_INVOKABLE QString join(const QStringList& parts, const QString& separator) const { return parts.join(separator); }
    // A list of {text, bold, color} objects as StyledText.
    Q_INVOKABLE QString styled(const QVariantList& runs) const;
};
