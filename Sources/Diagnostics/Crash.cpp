#include "Diagnostics/Crash.h"

#include "Base/Paths.h"
#include "Platform/BuildInfo.h"
#include "Platform/Bundle.h"
#include "Platform/Clock.h"
#include "Platform/Files.h"
#include "Platform/PrivateFiles.h"
#include "Platform/UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Crash {
namespace {

std::mutex lock;
std::optional<QString> chosenFolder;
bool chosenByUser = false;   // $BV_LOGS named the folder

// What the handlers read. Both are set before the handlers exist; a header once published is
// never freed, so a handler that runs while a later install replaces it still reads whole bytes.
std::atomic<int> logFd{-1};
std::atomic<const std::string*> published{nullptr};
std::list<std::string> headers;   // guarded by lock

constexpr int caughtSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGTRAP, SIGABRT, SIGFPE};
constexpr int maximumFrames = 64;

const QString lastStartKey = QStringLiteral("lastStart");
const QString lastProcessKey = QStringLiteral("lastProcess");

// Writes value in decimal just before end, gives where it starts. No allocation, no locale.
char* decimal(long long value, char* end) {
    const bool negative = value < 0;
    unsigned long long magnitude =
        negative ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
        *--end = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        *--end = '-';
    return end;
}

void append(char*& at, const char* text) {
    while (*text)
        *at++ = *text++;
}

// Runs on whichever thread took the signal, possibly on the alternate stack after an overflow:
// only write, time, the backtrace calls (loaded at install), signal and raise.
void onSignal(int number) {
    const int fd = logFd.load();
    const std::string* header = published.load();
    if (fd >= 0 && header) {
        PrivateFiles::writeAll(fd, header->data(), qsizetype(header->size()));
        char line[96];
        char digits[24];
        char* at = line;
        append(at, "signal ");
        char* end = digits + sizeof digits;
        *--end = '\0';
        append(at, decimal(number, end));
        append(at, " at ");
        append(at, decimal(static_cast<long long>(::time(nullptr)), end));
        append(at, ":\n");
        PrivateFiles::writeAll(fd, line, at - line);
        void* frames[maximumFrames];
        const int count = ::backtrace(frames, maximumFrames);
        ::backtrace_symbols_fd(frames, count, fd);
        PrivateFiles::writeAll(fd, "\n", 1);
    }
    // The process ends the way it would have without this handler.
    ::signal(number, SIG_DFL);
    ::raise(number);
}

std::string demangled(const char* name) {
    if (!name)
        return "unknown";
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                         &std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(name);
}

// An uncaught exception: its type and text, and where it was thrown (the stack is not unwound
// before terminate runs), then abort, whose signal record follows.
[[noreturn]] void onTerminate() {
    const int fd = logFd.load();
    const std::string* header = published.load();
    if (const std::exception_ptr exception = std::current_exception(); exception && fd >= 0 && header) {
        std::string reason;
        try {
            std::rethrow_exception(exception);
        } catch (const std::exception& error) {
            reason = error.what();
        } catch (...) {
        }
        std::string text =
            *header + "an exception: " + demangled(abi::__cxa_current_exception_type()->name()) + ": " + reason + "\n";
        void* frames[maximumFrames];
        const int count = ::backtrace(frames, maximumFrames);
        std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, count), &std::free);
        for (int i = 0; symbols && i < count; ++i)
            text += std::string(symbols.get()[i]) + (i + 1 < count ? "\n" : "");
        text += "\n\n";
        PrivateFiles::writeAll(fd, text.data(), qsizetype(text.size()));
    }
    std::abort();
}

// The stack the handlers run on, so that a stack overflow of the installing thread is recorded
// too. Kept for the life of the process.
void useAlternateStack() {
    static std::unique_ptr<char[]> memory;
    if (memory)
        return;
    constexpr std::size_t size = 256 * 1024;
    memory = std::make_unique<char[]>(size);
    stack_t stack{};
    stack.ss_sp = memory.get();
    stack.ss_size = size;
    ::sigaltstack(&stack, nullptr);
}

void installHandlers() {
    // The first backtrace loads the unwinder; inside a handler nothing may be loaded.
    void* frames[1];
    ::backtrace(frames, 1);
    useAlternateStack();
    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int number : caughtSignals)
        ::sigaction(number, &action, nullptr);
    std::set_terminate(onTerminate);
}

QString versionText() {
    if (const auto bundle = Bundle::mainPath()) {
        if (const auto info = Bundle::infoDictionary(*bundle)) {
            const QVariant version = info->value(QStringLiteral("CFBundleShortVersionString"));
            if (version.typeId() == QMetaType::QString)
                return version.toString();
        }
    }
    return QStringLiteral("dev");
}

QString isoTime(const QDateTime& time) {
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

// The part of a header that names one run of one role; the version may differ after an update.
QByteArray runIdentity(const QString& role, qint64 process, const QDateTime& start) {
    return (QStringLiteral(" (") + role + QStringLiteral("), pid ") + QString::number(process)
            + QStringLiteral(", started ") + isoTime(start) + QStringLiteral(", stopped by "))
        .toUtf8();
}

}

QString folder() {
    std::lock_guard guard(lock);
    if (!chosenFolder) {
        const QString given = qEnvironmentVariable("BV_LOGS");
        chosenByUser = !given.isEmpty();
        chosenFolder = given.isEmpty() ? PrivateFiles::stateFolder() + QStringLiteral("/Brevanto")
                                       : QDir::cleanPath(QDir::current().absoluteFilePath(given));
    }
    return *chosenFolder;
}

int openLog(const QString& path) {
    const QString logs = folder();
    PrivateFiles::makeFolders(logs);
    bool byUser = false;
    {
        std::lock_guard guard(lock);
        byUser = chosenByUser;
    }
    // A folder the user named is theirs to set up; ours holds what crashed and when, and is
    // tightened, only ever as a real folder of this user's reached without a link.
    if (!byUser) {
        const int folderFd =
            ::open(QFile::encodeName(logs).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat info {};
        if (folderFd >= 0 && ::fstat(folderFd, &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 077) != 0)
            ::fchmod(folderFd, 0700);
        if (folderFd >= 0)
            ::close(folderFd);
    }
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()
        || ((info.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QString log() {
    return folder() + QStringLiteral("/crash.log");
}

QString pendingFile() {
    return Paths::cache() + QStringLiteral("/pending-links");
}

void setFolderForTesting(const QString& path) {
    std::lock_guard guard(lock);
    chosenFolder = path;
    chosenByUser = false;
}

bool install(UserDefaults& defaults) {
    const QString path = log();
    PrivateFiles::makeFolders(folder());
    // Only a log of ours is removed; a link in its place stays as it is.
    if (struct stat info{}; ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode)
        && info.st_size > maximumLogSize)
        ::unlink(QFile::encodeName(path).constData());

    // The previous run of this role crashed when the log holds a record that names it: its
    // role, its process and its start.
    const QString role = defaults.suite();
    const std::optional<QVariant> lastStart = defaults.value(lastStartKey);
    const std::optional<QVariant> lastProcess = defaults.value(lastProcessKey);
    bool crashed = false;
    if (lastStart && lastStart->typeId() == QMetaType::QDateTime && lastProcess
        && lastProcess->typeId() == QMetaType::LongLong) {
        if (const auto bytes = Files::readRegular(path, maximumLogSize, false))
            crashed = bytes->contains(runIdentity(role, lastProcess->toLongLong(), lastStart->toDateTime()));
    }

    // Whole seconds, as the header writes them, so the next start finds this run's record.
    const QDateTime start = QDateTime::fromSecsSinceEpoch(qint64(std::floor(Clock::now())), Qt::UTC);
    const qint64 process = ::getpid();
    defaults.set(lastStartKey, start);
    defaults.set(lastProcessKey, process);

    const QByteArray header = QByteArrayView(BuildInfo::name).toByteArray() + ' ' + versionText().toUtf8()
        + runIdentity(role, process, start);
    {
        std::lock_guard guard(lock);
        headers.emplace_back(header.constData(), std::size_t(header.size()));
        published.store(&headers.back());
    }
    const int fd = openLog(path);
    if (const int previous = logFd.exchange(fd); previous >= 0)
        ::close(previous);

    installHandlers();
    return crashed;
}

}
