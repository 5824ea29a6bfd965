/*
 * One thread waits in epoll, accepts connections on the listening sockets given to serve, reads
 * them and hands the messages of each turn to deliver_ in one batch. Replies come back through
 * askToFlush, called by a client's send on whatever thread: it notes the descriptor and wakes the
 * loop through an eventfd, and the loop's thread does the writing. Connections are touched by that
 * thread alone until the destructor has joined it, so they have no lock; lock_ guards the
 * listeners and flushLock_ the descriptors waiting to be flushed.
 */
#include "BridgeServer/SocketLoop.h"

#include "Bridge/Protocol.h"
#include "Platform/Clock.h"
#include "Platform/Log.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString category = QStringLiteral("extension");

// How long accepting rests when the system is short of descriptors or memory.
constexpr int restMilliseconds = 100;
// Connections one turn accepts from one socket, so that a flood of them leaves the rest served.
constexpr int acceptsPerTurn = 64;
// Ready descriptors beyond this many are not lost: epoll is used level-triggered, so the next wait
// reports them.
constexpr int eventsPerTurn = 256;

// Shortages pass; anything else means the socket itself failed.
bool passing(int error) {
    return error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOBUFS;
}

}

SocketLoop::SocketLoop(Deliver deliver, Admit admit, std::size_t maxConnections)
    : deliver_(std::move(deliver)),
      admit_(std::move(admit)),
      maxConnections_(maxConnections),
      buffer_(Unix::readSize, Qt::Uninitialized) {
}

SocketLoop::~SocketLoop() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        // Without a rest the loop waits with no timeout, so stopping_ alone would go unnoticed;
        // the write makes epoll_wait return.
        if (wake_ >= 0) {
            const eventfd_t one = 1;
            ::eventfd_write(wake_, one);
        }
    }
    if (thread_.joinable())
        thread_.join();
    // A closed client never asks the loop to write again, so the clients that outlive the loop
    // (held by verdicts still to come) are closed before it goes.
    for (auto& [fd, connection] : connections_)
        connection.client->close();
    connections_.clear();
    for (const auto& [fd, listener] : listeners_)
        ::close(fd);
    // The eventfd goes after the clients: closing a client takes the lock under which send calls
    // askToFlush, so no thread can still be writing to wake_ here.
    for (const int fd : {spare_, wake_, epoll_})
        if (fd >= 0)
            ::close(fd);
}

// Takes over the listener whatever happens: when false comes back it is closed already, and the
// caller must not close it again.
bool SocketLoop::serve(int listener, bool safari, const QString& path) {
    std::lock_guard guard(lock_);
    if (!start()) {
        ::close(listener);
        return false;
    }
    // Accepted connections are non-blocking from the start, and so is accepting.
    ::fcntl(listener, F_SETFL, ::fcntl(listener, F_GETFL) | O_NONBLOCK);
    // accept looks the listener up under the same lock, so it cannot see one that is only half
    // registered.
    listeners_.insert_or_assign(listener, Listener{safari, path});
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = listener;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, listener, &event) != 0) {
        listeners_.erase(listener);
        ::close(listener);
        return false;
    }
    return true;
}

bool SocketLoop::start() {
    if (thread_.joinable())
        return true;
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    spare_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = wake_;
    // Back to -1, so that a later serve can start afresh and the destructor closes nothing twice.
    const auto giveUp = [this] {
        for (int* fd : {&epoll_, &wake_, &spare_}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
        return false;
    };
    // A missing spare_ is no reason to give up: starve does without it.
    if (epoll_ < 0 || wake_ < 0 || ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event) != 0) {
        Log::error(category, QStringLiteral("no event loop for the sockets: %1").arg(qt_error_string(errno)));
        return giveUp();
    }
    // The thread comes last, as run uses epoll_ and wake_ without the lock and needs both in
    // place.
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& error) {
        Log::error(category, QStringLiteral("no thread for the sockets: %1").arg(QString::fromLocal8Bit(error.what())));
        return giveUp();
    }
    return true;
}

void SocketLoop::run() {
    // Named, so that a profiler or a benchmark can tell the server's time from the rest.
    ::pthread_setname_np(::pthread_self(), threadName);
    std::vector<epoll_event> events(eventsPerTurn);
    while (!stopping_) {
        int timeout = -1;
        if (resting_) {
            // Rounded up: with 0.4 ms left, a timeout of 0 would spin until the rest is over,
            // while 1 sleeps through it.
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(restEnds_ - std::chrono::steady_clock::now());
            timeout = int(std::max<qint64>(left.count(), 0));
        }
        const int count = ::epoll_wait(epoll_, events.data(), int(events.size()), timeout);
        if (count < 0 && errno != EINTR) {
            Log::error(category, QStringLiteral("stopped serving the sockets: %1").arg(qt_error_string(errno)));
            return;
        }
        // Looked at after every wait, not just after a timeout, as busy connections may keep the
        // wait from ever timing out.
        if (resting_ && std::chrono::steady_clock::now() >= restEnds_) {
            resting_ = false;
            arm(true);
        }
        std::vector<Arrival> arrivals;
        // An interrupted wait gives -1, so no event is looked at.
        for (int each = 0; each < count && !stopping_; ++each) {
            const int fd = events[size_t(each)].data.fd;
            const std::uint32_t what = events[size_t(each)].events;
            if (fd == wake_) {
                // Emptied before the list is taken. The other way round, a wake written between
                // the two would be swallowed here and its reply left lying.
                eventfd_t value = 0;
                ::eventfd_read(wake_, &value);
                flushAsked();
                continue;
            }
            if (const auto found = connections_.find(fd); found != connections_.end()) {
                if (what & EPOLLOUT)
                    flush(fd);
                // Hang-ups and errors are reported unasked; reading then uses up what the peer
                // still sent before it meets the end and the connection is dropped.
                if ((what & (EPOLLIN | EPOLLHUP | EPOLLERR)) && !read(found->second, arrivals))
                    drop(fd);
                continue;
            }
            // An earlier listener of this batch may have begun the rest after epoll had reported
            // this one; its connections wait until accepting is armed again.
            if (!resting_)
                accept(fd);
        }
        if (!arrivals.empty()) {
            deliver_(std::move(arrivals));
            // What was answered on the way goes out now, not a turn later.
            flushAsked();
        }
    }
}

void SocketLoop::flushAsked() {
    // Swapped out so that flushLock_ is free during the writing: send takes the client's lock and
    // then flushLock_, and flushing under flushLock_ would take them in the opposite order and
    // could deadlock.
    std::vector<int> asked;
    {
        std::lock_guard guard(flushLock_);
        asked.swap(toFlush_);
        woken_ = false;
    }
    for (const int waiting : asked)
        flush(waiting);
}

void SocketLoop::accept(int listener) {
    Listener served;
    {
        std::lock_guard guard(lock_);
        const auto found = listeners_.find(listener);
        if (found == listeners_.end())
            return;
        served = found->second;
    }
    // With 100 connections waiting, 64 are taken now and the other 36 when epoll reports the
    // listener again next turn.
    for (int taken = 0; taken < acceptsPerTurn; ++taken) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            starved_ = false;
            adopt(fd, served.safari);
            continue;
        }
        const int error = errno;
        // Only this one connection failed, or a signal came; it still counts towards the turn's
        // limit.
        if (error == EINTR || error == ECONNABORTED || error == EPROTO)
            continue;
        if (error == EAGAIN || error == EWOULDBLOCK)
            return;
        if (passing(error)) {
            // Said once per spell, then quiet until a connection comes through again.
            if (!starved_)
                Log::error(category,
                           QStringLiteral("can't accept on %1 for now: %2").arg(served.path, qt_error_string(error)));
            starved_ = true;
            starve(listener, error);
            return;
        }
        // Only this listener is given up; the others and the open connections go on.
        Log::error(category, QStringLiteral("stopped accepting on %1: %2").arg(served.path, qt_error_string(error)));
        std::lock_guard guard(lock_);
        listeners_.erase(listener);
        ::close(listener);
        return;
    }
}

void SocketLoop::starve(int listener, int error) {
    // With no descriptor free, a waiting peer could be neither served nor turned away. Giving up
    // the spare frees one number, enough to accept that peer and close it at once, and the spare
    // is then taken again.
    if ((error == EMFILE || error == ENFILE) && spare_ >= 0) {
        ::close(spare_);
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        spare_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    resting_ = true;
    restEnds_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(restMilliseconds);
    arm(false);
}

// A listener with connections waiting stays readable, so unless silenced it would end every wait
// of the rest at once. Takes lock_, so callers must not hold it.
void SocketLoop::arm(bool on) {
    std::lock_guard guard(lock_);
    for (const auto& [fd, listener] : listeners_) {
        epoll_event event{};
        event.events = on ? std::uint32_t(EPOLLIN) : 0u;
        event.data.fd = fd;
        ::epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &event);
    }
}

void SocketLoop::adopt(int fd, bool safari) {
    if (!admit_(fd)) {
        Log::error(category, QStringLiteral("refused a connection of another user"));
        ::close(fd);
        return;
    }
    // With a limit of 512, the 513th is closed; the log speaks once until a connection fits again.
    if (connections_.size() >= maxConnections_) {
        if (!full_)
            Log::error(category, QStringLiteral("too many connections; more are closed as they come"));
        full_ = true;
        ::close(fd);
        return;
    }
    full_ = false;
    auto client = std::make_shared<ExtensionClient>(fd, safari);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) {
        client->close();
        return;
    }
    // Holds the number, not the client: the client keeps this function, and a shared pointer in it
    // would keep the client alive for ever.
    client->watchedBy([this, fd] { askToFlush(fd); });
    // A number still held by a connection closed elsewhere is free again: the new one takes it.
    connections_.insert_or_assign(fd, Connection{std::move(client), {}});
}

// Reads once a turn, at most a buffer full, so that one busy peer cannot hold up the rest; false
// means the connection is to be dropped.
bool SocketLoop::read(Connection& connection, std::vector<Arrival>& arrivals) {
    ssize_t count;
    do {
        count = ::read(connection.client->fd(), buffer_.data(), std::size_t(buffer_.size()));
    } while (count < 0 && errno == EINTR);
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return true;
    if (count <= 0)
        return false;
    // Taken before parsing and shared by all lines of this read, so deadlines count from the
    // reading.
    const double arrived = Clock::now();
    connection.lines.add(QByteArrayView(buffer_.constData(), qsizetype(count)));
    while (const auto line = connection.lines.takeLine()) {
        // A line that is no JSON object is dropped without an answer; the connection stays.
        if (auto message = Protocol::message(*line))
            arrivals.push_back({connection.client, std::move(*message), arrived});
    }
    // Asked after the whole lines were taken, so these are delivered even when the connection is
    // then dropped.
    return !connection.lines.overflowing();
}

void SocketLoop::askToFlush(int fd) {
    {
        std::lock_guard guard(flushLock_);
        toFlush_.push_back(fd);
        // One write wakes the loop for everything noted until it takes the list: ten replies to
        // ten clients may cost a single wake.
        if (woken_)
            return;
        woken_ = true;
    }
    ::eventfd_write(wake_, 1);
}

void SocketLoop::flush(int fd) {
    // A number asked for may belong to a newer connection by now; writing what it keeps is no harm.
    const auto found = connections_.find(fd);
    if (found == connections_.end())
        return;
    Connection& connection = found->second;
    const bool more = connection.client->flush();
    // Writability is watched only while bytes are left over: a socket with room is always writable
    // and would end every wait at once.
    if (more == connection.watchingWrites)
        return;
    epoll_event event{};
    event.events = std::uint32_t(EPOLLIN) | (more ? std::uint32_t(EPOLLOUT) : 0u);
    event.data.fd = fd;
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &event);
    connection.watchingWrites = more;
}

void SocketLoop::drop(int fd) {
    const auto found = connections_.find(fd);
    if (found == connections_.end())
        return;
    // Closing takes the descriptor out of the loop's set.
    found->second.client->close();
    // Work still to answer may hold the client on; its send finds it closed and writes nothing.
    connections_.erase(found);
}
