#include "Platform/UserDefaults.h"

#include "Platform/BuildInfo.h"
#include "Platform/Bundle.h"
#include "Platform/Files.h"
#include "Platform/Log.h"
#include "Platform/ManagedDefaults.h"
#include "Platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString logCategory = QStringLiteral("defaults");

// Preferences are small; a file past this is not one we wrote.
constexpr qint64 maxFileBytes = 64 * 1024 * 1024;

// Binary keeps what XML rounds away (sub-second dates), and is what the platform writes too.
constexpr auto fileFormat = PropertyList::Format::binary;

bool isPlainComponent(const QString& name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(u'\0'));
}

struct Contents {
    // damaged: a file is there, read, and it is not a dictionary we could have written; it must
    // be kept aside. unreadable: the file could not be read at all (too many open files, an I/O
    // error), which says nothing of what it holds.
    enum class Kind { missing, dictionary, damaged, unreadable } kind = Kind::missing;
    QVariantMap values;
    std::optional<struct stat> info;   // of the file read, when it could be opened
    int error = 0;                     // errno, when unreadable
};

struct Bytes {
    std::optional<QByteArray> bytes;   // none: a read failed, or the cap was passed
    bool tooLarge = false;
    int error = 0;
};

Bytes readAll(int fd) {
    Bytes result;
    QByteArray bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            result.error = errno;
            return result;
        }
        if (got == 0) {
            result.bytes = std::move(bytes);
            return result;
        }
        // The size can grow after fstat; the cap holds whatever the file does.
        if (bytes.size() + got > maxFileBytes) {
            result.tooLarge = true;
            return result;
        }
        bytes.append(buffer, got);
    }
}

Contents readContents(const QByteArray& path) {
    Contents contents;
    // O_NONBLOCK: a FIFO put in the file's place must not hang the reader.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        contents.kind = errno == ENOENT ? Contents::Kind::missing : Contents::Kind::unreadable;
        contents.error = errno;
        return contents;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        contents.kind = Contents::Kind::unreadable;
        contents.error = errno;
        ::close(fd);
        return contents;
    }
    contents.info = info;
    contents.kind = Contents::Kind::damaged;
    if (S_ISREG(info.st_mode) && info.st_size <= maxFileBytes) {
        const Bytes read = readAll(fd);
        if (read.bytes) {
            const auto root = PropertyList::parse(*read.bytes);
            if (root && root->typeId() == QMetaType::QVariantMap) {
                contents.kind = Contents::Kind::dictionary;
                contents.values = root->toMap();
            }
        } else if (!read.tooLarge) {
            contents.kind = Contents::Kind::unreadable;
            contents.error = read.error;
        }
    }
    ::close(fd);
    return contents;
}

// Makes the folder and whichever of its parents are missing, each new one private.
bool makeFolders(const QString& folder) {
    const QByteArray path = QFile::encodeName(QDir::cleanPath(folder));
    struct stat info {};
    if (::stat(path.constData(), &info) == 0)
        return S_ISDIR(info.st_mode);
    for (qsizetype end = 1; end <= path.size(); ++end) {
        if (end < path.size() && path[end] != '/')
            continue;
        if (::mkdir(path.left(end).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// An exclusive flock on a file beside the preferences. flock, not fcntl: its lock belongs to the
// open file, so two objects or threads of one process exclude each other too, and closing some
// other descriptor of the file does not drop it.
class FileLock {
public:
    explicit FileLock(const QString& path) {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd_ < 0)
            return;
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~FileLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Nothing when written; why not otherwise. Preferences are the user's alone, whatever the umask
// or the old file's mode.
std::optional<QString> writeFile(const QString& path, const QByteArray& bytes) {
    return Files::writeWhole(path, bytes, 0600);
}

}

UserDefaults::UserDefaults(QString suite, QString folder) : suite_(std::move(suite)), folder_(std::move(folder)) {
    managed_ = suite_ == standardSuite();
}

QString UserDefaults::standardSuite() {
    static const QString suite = Bundle::mainIdentifier().value_or(BuildInfo::bundleIdentifier);
    return suite;
}

const QString& UserDefaults::suite() const {
    return suite_;
}

bool UserDefaults::valid() const {
    return isPlainComponent(suite_);
}

QString UserDefaults::path() const {
    return valid() ? folder_ + u'/' + suite_ + QStringLiteral(".plist") : QString();
}

UserDefaults::Stamp UserDefaults::stampOf(const struct stat* info) {
    if (!info)
        return {};
    return Stamp{true,
                 info->st_dev,
                 info->st_ino,
                 info->st_size,
                 qint64(info->st_mtim.tv_sec) * 1000000000 + info->st_mtim.tv_nsec,
                 qint64(info->st_ctim.tv_sec) * 1000000000 + info->st_ctim.tv_nsec};
}

void UserDefaults::refresh() const {
    if (!valid())
        return;
    const QByteArray file = QFile::encodeName(path());
    struct stat info {};
    const Stamp now = stampOf(::stat(file.constData(), &info) == 0 ? &info : nullptr);
    if (stamp_ == now)
        return;
    // Writers replace the file whole, so no lock is needed to read one complete version.
    const Contents contents = readContents(file);
    // What was read last stays until the file can be read again: the next read tries anew.
    if (contents.kind == Contents::Kind::unreadable)
        return;
    cache_ = contents.values;
    stamp_ = contents.info ? stampOf(&*contents.info) : now;
}

std::optional<QVariant> UserDefaults::managedValue(const QString& key) const {
    const QVariantMap forced = managed_ ? ManagedDefaults::values() : ManagedDefaults::suiteValues(suite_);
    const auto found = forced.constFind(key);
    if (found == forced.constEnd())
        return std::nullopt;
    return *found;
}

bool UserDefaults::isForced(const QString& key) const {
    return managedValue(key).has_value();
}

bool UserDefaults::boolValue(const QString& key) const {
    const auto stored = value(key);
    if (!stored)
        return false;
    switch (stored->typeId()) {
    case QMetaType::Bool:
        return stored->toBool();
    case QMetaType::LongLong:
        return stored->toLongLong() != 0;
    case QMetaType::Double:
        return stored->toDouble() != 0;   // NaN counts as set, as any non-zero number
    case QMetaType::QString: {
        const QString text = stored->toString();
        qsizetype at = 0;
        while (at < text.size() && text[at] == u' ')
            ++at;
        if (at < text.size() && (text[at] == u'+' || text[at] == u'-'))
            ++at;
        while (at < text.size() && text[at] == u'0')
            ++at;
        if (at == text.size())
            return false;
        const QChar first = text[at];
        return first == u'Y' || first == u'y' || first == u'T' || first == u't' || (first >= u'1' && first <= u'9');
    }
    default:
        return false;
    }
}

std::optional<QVariant> UserDefaults::value(const QString& key) const {
    if (auto forced = managedValue(key))
        return forced;
    std::lock_guard guard(mutex_);
    refresh();
    const auto found = cache_.constFind(key);
    if (found == cache_.constEnd())
        return std::nullopt;
    return *found;
}

QVariantMap UserDefaults::all() const {
    std::lock_guard guard(mutex_);
    refresh();
    return cache_;
}

bool UserDefaults::wasRead() const {
    if (!valid())
        return true;
    std::lock_guard guard(mutex_);
    refresh();
    return stamp_.has_value();
}

bool UserDefaults::set(const QString& key, const QVariant& value) {
    return change({{key, value}});
}

bool UserDefaults::set(const QVariantMap& values) {
    QMap<QString, std::optional<QVariant>> changes;
    for (auto entry = values.begin(); entry != values.end(); ++entry)
        changes.insert(entry.key(), entry.value());
    return change(changes);
}

bool UserDefaults::remove(const QString& key) {
    return change({{key, std::nullopt}});
}

bool UserDefaults::unwritable(const QString& why) {
    // Every later change fails the same way: one line says so, not one per setting.
    if (!saidUnwritable_) {
        saidUnwritable_ = true;
        Log::error(logCategory,
                   QStringLiteral("%1 cannot be saved: %2; changes last only until quit").arg(suite_, why));
    }
    return false;
}

bool UserDefaults::change(const QMap<QString, std::optional<QVariant>>& changes) {
    if (!valid())
        return false;
    for (auto entry = changes.begin(); entry != changes.end(); ++entry) {
        if ((entry.value() && !PropertyList::serialize(*entry.value(), fileFormat)) || isForced(entry.key()))
            return false;
    }
    std::lock_guard guard(mutex_);
    if (!makeFolders(folder_))
        return unwritable(QStringLiteral("its folder %1 cannot be made").arg(folder_));
    const QString target = path();
    const QByteArray file = QFile::encodeName(target);
    FileLock lock(target + QStringLiteral(".lock"));
    if (!lock.held())
        return unwritable(QStringLiteral("its lock cannot be taken (%1)").arg(qt_error_string(errno)));

    // Another process may have written since our last read: start from what is there now.
    const Contents contents = readContents(file);
    // A file that could not be read may hold every other setting: it is neither replaced nor
    // put aside, and this change is not made.
    if (contents.kind == Contents::Kind::unreadable) {
        Log::error(logCategory,
                   QStringLiteral("%1 not written: its file cannot be read (%2)")
                       .arg(suite_, qt_error_string(contents.error)));
        return false;
    }
    QVariantMap values = contents.values;
    bool changed = false;
    for (auto entry = changes.begin(); entry != changes.end(); ++entry) {
        if (entry.value()) {
            values.insert(entry.key(), *entry.value());
            changed = true;
        } else if (values.remove(entry.key()) > 0) {
            changed = true;
        }
    }
    if (!changed)
        return true;
    const auto bytes = PropertyList::serialize(values, fileFormat);
    if (!bytes)
        return false;
    // Replacing a file we cannot decode would lose every other setting in it.
    if (contents.kind == Contents::Kind::damaged) {
        const QString aside = target + QStringLiteral(".damaged");
        if (::rename(file.constData(), QFile::encodeName(aside).constData()) != 0)
            return false;
        Log::error(logCategory,
                   QStringLiteral("%1 could not be decoded; the file is kept aside as %2")
                       .arg(suite_, QFileInfo(aside).fileName()));
    }
    if (const auto problem = writeFile(target, *bytes))
        return unwritable(QStringLiteral("%1 cannot be written (%2)").arg(target, *problem));
    // The next read takes the file as it is then; a stamp taken here could belong to a writer
    // that ignores the lock.
    stamp_.reset();
    return true;
}
