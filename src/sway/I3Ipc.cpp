/*
 * Exchanges i3 IPC messages over a non-blocking local socket. A request is framed and sent, then
 * whole messages are taken off a receive buffer, with waits for more bytes in between, until one
 * of the request's type turns up. Draining reads without waiting and counts events instead. Both
 * share the buffer, which carries a partial message from one call to the next, so a broken stream
 * closes the connection and drops what was buffered.
 */
#include "I3Ipc.h"

#include "windows/WinInfo.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace snihoviia::i3ipc {

namespace {

// Spelled as single characters so that there is no terminating zero and sizeof gives 6.
constexpr char magic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr int magicSize = sizeof(magic);
constexpr int headerSize = magicSize + 8;

} // namespace

// The length counts the payload alone: a message without one is 14 bytes long and announces 0.
QByteArray encode(uint32_t type, const QByteArray& payload) {
    QByteArray out(magic, magicSize);
    const uint32_t length = static_cast<uint32_t>(payload.size());
    out.append(reinterpret_cast<const char*>(&length), 4);
    out.append(reinterpret_cast<const char*>(&type), 4);
    out.append(payload);
    return out;
}

// `buffer` and `out` change only when a whole message is taken, so an incomplete one can be tried
// again after more bytes arrive. An empty buffer is incomplete, not corrupt.
Take takeMessage(QByteArray& buffer, Message& out, uint32_t limit) {
    const int have = static_cast<int>(buffer.size());
    // A wrong start is known as soon as its first bytes are.
    if (std::memcmp(buffer.constData(), magic, std::min(have, magicSize)) != 0) return Take::corrupt;
    if (have < headerSize) return Take::incomplete;
    uint32_t length = 0;
    uint32_t type = 0;
    std::memcpy(&length, buffer.constData() + magicSize, 4);
    std::memcpy(&type, buffer.constData() + magicSize + 4, 4);
    // Checked before the payload is awaited, so an oversized message is refused from its header
    // alone.
    if (length > limit) return Take::corrupt;
    if (static_cast<qsizetype>(have) < headerSize + static_cast<qsizetype>(length)) return Take::incomplete;
    out.type = type;
    out.payload = buffer.mid(headerSize, length);
    buffer.remove(0, headerSize + length);
    return Take::message;
}

Connection::~Connection() { close(); }

// Drops any earlier connection first, even if the new one then fails. The interrupt descriptor is
// kept.
bool Connection::open(const QByteArray& socketPath) {
    close();
    sockaddr_un addr{};
    // A path that fills sun_path exactly is refused too: the zeroed address must keep a
    // terminating zero.
    if (socketPath.isEmpty() || static_cast<size_t>(socketPath.size()) >= sizeof(addr.sun_path))
        return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, socketPath.constData(), static_cast<size_t>(socketPath.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    // A local stream socket connects at once or not at all.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    buffer_.clear();
    return true;
}

void Connection::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffer_.clear();
}

// One deadline covers all the bytes, however many sends they take. On false, part of the message
// may already be out, which is why request closes the connection.
bool Connection::sendAll(const QByteArray& bytes, int timeoutMs) {
    const double deadline = monotonicNow() + timeoutMs / 1000.0;
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a vanished peer an error here instead of a SIGPIPE, which by default
        // ends the process.
        const ssize_t n = ::send(fd_, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent),
                                 MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(POLLOUT, deadline)) return false;
            continue;
        }
        return false;
    }
    return true;
}

bool Connection::waitFor(short events, double deadline) {
    while (true) {
        // Rounded up, so that 0.3 ms left waits 1 ms instead of counting as expired. It is worked
        // out again after a signal, so signals do not stretch the wait.
        const int left = static_cast<int>(std::ceil((deadline - monotonicNow()) * 1000));
        if (left <= 0) return false;
        pollfd p[2] = {{fd_, events, 0}, {interrupt_, POLLIN, 0}};
        const int n = ::poll(p, interrupt_ >= 0 ? 2 : 1, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // The interrupt wins even when the socket is ready too. It is not read here, so while it
        // stays readable, later waits break off as well.
        if (interrupt_ >= 0 && p[1].revents) return false;
        // A hang-up or socket error also counts as ready; the following send or recv reports it.
        return true;
    }
}

bool Connection::readAvailable(uint32_t limit, qsizetype budget) {
    char chunk[65536];
    qsizetype taken = 0;
    // Tested between reads, so the last chunk can overshoot the budget by almost 64 KB. Bytes read
    // before a failure stay in the buffer.
    while (taken < budget) {
        const ssize_t n = ::recv(fd_, chunk, sizeof(chunk), 0);
        if (n > 0) {
            buffer_.append(chunk, n);
            taken += n;
            // More than one whole message of the largest size means the peer is not
            // speaking this protocol.
            if (buffer_.size() > qsizetype(limit) + 2 * headerSize) return false;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false; // 0: hung up
    }
    return true;
}

std::optional<QByteArray> Connection::request(uint32_t type, const QByteArray& payload, int timeoutMs,
                                              uint32_t limit) {
    if (fd_ < 0) return std::nullopt;
    if (!sendAll(encode(type, payload), timeoutMs)) {
        close();
        return std::nullopt;
    }
    // The reply gets a timeout of its own, so a call can last about twice `timeoutMs`.
    const double deadline = monotonicNow() + timeoutMs / 1000.0;
    while (true) {
        Message m;
        // The buffer is tried before waiting, because poll does not report bytes that were already
        // read.
        const Take t = takeMessage(buffer_, m, limit);
        if (t == Take::corrupt) break;
        if (t == Take::message) {
            if (m.type == type) return m.payload;
            // Events skipped here are gone: a later drainEvents does not count them.
            continue; // an event, or a stale reply
        }
        if (!waitFor(POLLIN, deadline)) break;
        // A bounded share at a time: a stream of events cannot hold the wait past its deadline.
        if (!readAvailable(limit, qsizetype(limit) + 2 * headerSize)) break;
    }
    // A late reply would be taken for the next request's: start afresh.
    close();
    return std::nullopt;
}

int Connection::drainEvents(uint32_t limit, qsizetype budget) {
    if (fd_ < 0) return 0;
    // A hang-up is acted on only after the loop, so events that arrived just before it are still
    // counted.
    const bool alive = readAvailable(limit, budget);
    int events = 0;
    while (true) {
        Message m;
        const Take t = takeMessage(buffer_, m, limit);
        if (t == Take::corrupt) {
            close();
            return events;
        }
        if (t == Take::incomplete) break;
        // Replies found here are taken off the buffer and dropped uncounted.
        if (m.type & eventBit) ++events;
    }
    if (!alive) close();
    return events;
}

} // namespace snihoviia::i3ipc
