#pragma once

#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <mutex>
#include <optional>
#include <sys/types.h>

struct stat;

// User defaults: the typed values of one suite (BuildInfo::bundleIdentifier), kept in a binary
// property list named after it. Values are the property-list types as PropertyList maps them,
// so a Boolean reads back as a Boolean and an integer as a qint64. Reads see what other processes
// wrote; writes hold a lock across read-modify-write, so two processes changing different keys
// keep both. A file that is read but does not decode is kept aside as "<suite>.plist.damaged",
// never overwritten; one that cannot be read at all (no descriptor left, an I/O error) is left
// as it is, reads keep what was read before, and no change is written until it can be read.
// The standard suite also holds what an administrator forces (ManagedDefaults), and a suite given
// a file of its own there what that file forces: a forced key reads as the forced value and
// cannot be changed. Thread-safe.
class UserDefaults {
public:
    // The values of one suite, kept in folder/suite.plist. A suite that is not one plain file
    // name (empty, ".", "..", holding "/" or NUL) holds nothing and refuses every change.
    UserDefaults(QString suite, QString folder);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The application's own suite: the main bundle's identifier, else the built-in one.
    static QString standardSuite();

    const QString& suite() const;
    // folder + "/" + suite + ".plist"; empty for a suite that is no plain file name.
    QString path() const;

    // Nothing when the key is absent. A forced key gives the administrator's value.
    std::optional<QVariant> value(const QString& key) const;

    // The defaults' reading of a switch: a Boolean as it is, a number other than 0, a text that
    // starts (after spaces, a sign and zeros) with Y, y, T, t or a digit 1-9; anything else false.
    bool boolValue(const QString& key) const;

    // Whether an administrator forces the key (the standard suite, or one given a file of its own).
    bool isForced(const QString& key) const;
    // The administrator's value alone, for keys no one else may provide.
    std::optional<QVariant> managedValue(const QString& key) const;

    // Stores a value made of the property-list types; false (and nothing changed) when the value
    // has another type, the key is forced, or the file cannot be read or written (said once in the
    // log for the life of this object).
    bool set(const QString& key, const QVariant& value);
    // Stores several values in one write, so no reader sees some of them without the others;
    // false (and nothing changed) when any value has another type or any key is forced.
    bool set(const QVariantMap& values);

    // True when the key is gone afterwards and the file is written (nothing is written when the
    // key was absent already); false for a forced key.
    bool remove(const QString& key);

    // The suite's own values, without what an administrator forces.
    QVariantMap all() const;

    // Whether the file has been read, or found missing, at least once; until then every value
    // reads as absent. A suite that is no plain file name counts as read: it holds nothing.
    bool wasRead() const;

private:
    // What identifies one version of the file: an atomic replace changes the inode, an edit in
    // place the time or the size.
    struct Stamp {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        qint64 modified = 0;   // nanoseconds
        qint64 changed = 0;    // nanoseconds
        bool operator==(const Stamp&) const = default;
    };

    static Stamp stampOf(const struct stat* info);   // nullptr: no file

    bool valid() const;
    void refresh() const;   // mutex_ held
    // Each key to its value, or removed for nothing; one read-modify-write of the file.
    bool change(const QMap<QString, std::optional<QVariant>>& changes);
    // A change that cannot be written: said in the log the first time only; false.
    bool unwritable(const QString& why);   // mutex_ held

    QString suite_;
    QString folder_;
    bool managed_ = false;   // the standard suite, which an administrator may force
    mutable std::mutex mutex_;
    mutable QVariantMap cache_;
    mutable std::optional<Stamp> stamp_;   // nothing until the first read
    bool saidUnwritable_ = false;
};
