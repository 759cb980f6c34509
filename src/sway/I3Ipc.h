#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace snihoviia::i3ipc {

// Message types of the i3 IPC protocol that sway speaks.
enum : uint32_t {
    runCommand = 0,
    subscribe = 2,
    getOutputs = 3,
    getTree = 4,
    getVersion = 7,
};
// Replies carry the request's type; events have the high bit set.
constexpr uint32_t eventBit = 0x80000000u;

// A whole tree of a busy desktop is some hundred kilobytes; anything far larger is
// not a message this program wants to hold.
constexpr uint32_t maxPayload = 16u << 20;

// "i3-ipc", payload length and type (native byte order), then the payload.
QByteArray encode(uint32_t type, const QByteArray& payload = {});

struct Message {
    uint32_t type = 0;
    QByteArray payload;
};

enum class Take { incomplete, message, corrupt };

// Takes one message off the front of `buffer` when it holds a whole one. Corrupt:
// the stream does not start with the magic, or announces more than `limit` bytes;
// nothing after that can be trusted.
Take takeMessage(QByteArray& buffer, Message& out, uint32_t limit = maxPayload);

// One connection to the compositor's IPC socket. Reads never block: a request waits
// for its reply with poll() up to a deadline, or until the interrupt descriptor
// becomes readable.
class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool open(const QByteArray& socketPath);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // A descriptor whose readability breaks off every wait (-1: none).
    void setInterrupt(int fd) { interrupt_ = fd; }

    // Sends a request and returns the payload of its reply; events arriving on the same
    // connection in between are skipped. Nothing on a timeout, an interrupt, a reply
    // or event larger than `limit` or a broken stream (the connection is closed then).
    std::optional<QByteArray> request(uint32_t type, const QByteArray& payload, int timeoutMs,
                                      uint32_t limit = maxPayload);
    // Reads what has arrived without waiting, at most about `budget` bytes, and counts
    // the whole events among it. When the peer hung up or the stream broke, the
    // connection is closed after.
    int drainEvents(uint32_t limit = maxPayload, qsizetype budget = 1 << 20);

private:
    bool sendAll(const QByteArray& bytes, int timeoutMs);
    // Reads what is there, up to `budget` bytes; false on hang-up, error, or a buffer
    // beyond one message of `limit`.
    bool readAvailable(uint32_t limit, qsizetype budget);
    // Waits for `events` on the socket up to `deadline`; false on a timeout or an interrupt.
    bool waitFor(short events, double deadline);

    int fd_ = -1;
    int interrupt_ = -1;
    QByteArray buffer_;
};

} // namespace snihoviia::i3ipc
