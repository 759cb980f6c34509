// The i3 IPC framing, and one connection against a socket of the test's own.
#include "sway/I3Ipc.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace snihoviia::i3ipc {
namespace {

// Builds the 14 bytes before a payload by hand: 6 of magic, then length and type as 4 bytes each
// in the machine's own byte order. It can announce lengths that encode() would need a real payload
// for.
QByteArray header(uint32_t length, uint32_t type) {
    QByteArray h("i3-ipc");
    h.append(reinterpret_cast<const char*>(&length), 4);
    h.append(reinterpret_cast<const char*>(&type), 4);
    return h;
}

TEST(I3IpcFraming, MessagesComeOffTheFrontWholeAndInOrder) {
    QByteArray stream = encode(getTree, "{}") + encode(subscribe | eventBit, "[1]");
    EXPECT_EQ(stream.left(14), header(2, getTree));
    Message m;
    ASSERT_EQ(takeMessage(stream, m), Take::message);
    EXPECT_EQ(m.type, uint32_t(getTree));
    EXPECT_EQ(m.payload, "{}");
    ASSERT_EQ(takeMessage(stream, m), Take::message);
    // The event bit is part of the type and has to survive the round trip, since it alone tells an
    // event from a reply.
    EXPECT_EQ(m.type, subscribe | eventBit);
    EXPECT_EQ(m.payload, "[1]");
    EXPECT_EQ(takeMessage(stream, m), Take::incomplete);
    EXPECT_TRUE(stream.isEmpty());
}

TEST(I3IpcFraming, PartsOfAMessageWaitForTheRest) {
    const QByteArray whole = encode(getTree, R"({"type":"root"})");
    // The cuts fall on the edges of the format: nothing, inside the magic, just after it, one byte
    // short of the 14-byte header, a header without payload, and one byte short of the whole (28
    // of 29).
    for (int cut : {0, 3, 6, 13, 14, int(whole.size()) - 1}) {
        QByteArray part = whole.left(cut);
        Message m;
        EXPECT_EQ(takeMessage(part, m), Take::incomplete) << "cut at " << cut;
        EXPECT_EQ(part.size(), cut) << "nothing taken before it is whole";
        part += whole.mid(cut);
        EXPECT_EQ(takeMessage(part, m), Take::message) << "cut at " << cut;
    }
}

TEST(I3IpcFraming, AWrongStartOrAnOversizedLengthIsCorrupt) {
    // A lone "x" can't begin the magic, so it is corrupt at once instead of waiting for 14 bytes.
    // The two length cases carry a header only: the announced length decides, before any payload
    // arrives.
    struct Case {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"other magic", QByteArray("i3-ipX") + QByteArray(8, '\0')},
        {"wrong first byte, known early", QByteArray("x")},
        {"over the limit", header(maxPayload + 1, getTree)},
        {"all ones", header(0xFFFFFFFFu, getTree)},
    };
    for (auto& c : cases) {
        Message m;
        EXPECT_EQ(takeMessage(c.bytes, m), Take::corrupt) << c.what;
    }
    // The limit is inclusive: 100 passes and waits for its payload, 101 is refused.
    QByteArray atLimit = header(100, getTree);
    Message m;
    EXPECT_EQ(takeMessage(atLimit, m, 100), Take::incomplete);
    QByteArray over = header(101, getTree);
    EXPECT_EQ(takeMessage(over, m, 100), Take::corrupt);
}

// A listening socket in a folder of its own; serve() runs once per accepted peer.
class Server {
public:
    // The socket already listens when the constructor returns, so a client can connect before the
    // thread reaches accept(); the backlog holds it until then.
    Server() {
        // mkdtemp writes the final name over the X's, so this has to be a writable array.
        char tmpl[] = "/tmp/i3ipc-test-XXXXXX";
        dir_ = mkdtemp(tmpl);
        path_ = dir_ + "/sock";
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path_.c_str(), sizeof(a.sun_path) - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
        EXPECT_EQ(::listen(fd_, 2), 0);
    }
    ~Server() {
        // The thread still uses fd_, so it is joined before the socket is closed. After answer() a
        // peer has to connect, or accept() and with it this join keep waiting.
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
        ::unlink(path_.c_str());
        ::rmdir(dir_.c_str());
    }
    QByteArray path() const { return QByteArray::fromStdString(path_); }
    // Accepts one peer, reads one request header and then sends `parts` with pauses.
    void answer(std::vector<QByteArray> parts, bool hangUp = false) {
        // A thread of its own, because the test's thread is busy waiting inside the client call.
        // The lambda owns the parts, as it runs on after answer() has returned.
        thread_ = std::thread([this, parts = std::move(parts), hangUp] {
            const int peer = ::accept(fd_, nullptr, nullptr);
            char head[14];
            size_t got = 0;
            // A stream socket may hand over fewer bytes than asked for, so reading goes on until
            // the header is complete. The payload of the request is left unread.
            while (got < sizeof(head)) {
                const ssize_t n = ::read(peer, head + got, sizeof(head) - got);
                if (n <= 0) break;
                got += size_t(n);
            }
            for (const QByteArray& p : parts) {
                (void)!::write(peer, p.constData(), size_t(p.size()));
                // The pause makes it likely that the client gets the parts in separate reads.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            // Staying open for 400 ms outlasts the 200 ms deadline used below, so a silent server
            // fails the request by its deadline and not by a hang-up.
            if (!hangUp) std::this_thread::sleep_for(std::chrono::milliseconds(400));
            ::close(peer);
        });
    }

private:
    std::string dir_, path_;
    int fd_ = -1;
    std::thread thread_;
};

TEST(I3IpcConnection, ARequestSkipsEventsAndJoinsAReplySentInPieces) {
    Server server;
    const QByteArray reply = encode(getTree, R"({"type":"root","nodes":[]})");
    // The event comes first and must not be taken for the reply. The reply is then cut inside the
    // magic (5 bytes) and 3 bytes into the payload (5 + 12 = 17, after a header of 14).
    server.answer({encode(2 | eventBit, R"({"change":"focus"})"), reply.left(5), reply.mid(5, 12), reply.mid(17)});
    Connection c;
    ASSERT_TRUE(c.open(server.path()));
    const auto payload = c.request(getTree, {}, 3000);
    ASSERT_TRUE(payload.has_value());
    EXPECT_EQ(*payload, R"({"type":"root","nodes":[]})");
    EXPECT_TRUE(c.isOpen());
}

TEST(I3IpcConnection, SilenceHangUpOrGarbageFailTheRequestAndCloseIt) {
    struct Case {
        const char* what;
        std::vector<QByteArray> parts;
        bool hangUp;
    } cases[] = {
        {"silence past the deadline", {}, false},
        {"hang-up mid-reply", {encode(getTree, "{}").left(10)}, true},
        {"garbage", {QByteArray("HTTP/1.1 200 OK\r\n\r\n")}, false},
        {"a reply announced too large", {header(maxPayload + 1, getTree)}, false},
    };
    // Each case gets a new server and connection, since a failed request leaves the connection
    // closed.
    for (auto& c : cases) {
        Server server;
        server.answer(c.parts, c.hangUp);
        Connection conn;
        ASSERT_TRUE(conn.open(server.path()));
        EXPECT_FALSE(conn.request(getTree, {}, 200).has_value()) << c.what;
        EXPECT_FALSE(conn.isOpen()) << c.what;
    }
}

TEST(I3IpcConnection, DrainingCountsWholeEventsAndNoticesTheHangUp) {
    Server server;
    // Both events travel in one write, so counting reads instead of messages would give the wrong
    // number. The reply to subscribe belongs to request() and isn't counted.
    server.answer({encode(subscribe, R"({"success":true})"), encode(3 | eventBit, "{}") + encode(0 | eventBit, "{}")},
                  true);
    Connection c;
    ASSERT_TRUE(c.open(server.path()));
    ASSERT_TRUE(c.request(subscribe, R"(["window"])", 3000).has_value());
    int events = 0;
    // Polls for at least 3 s at most (300 rounds of 10 ms) and stops as soon as the hang-up is
    // seen.
    for (int i = 0; i < 300 && c.isOpen(); ++i) {
        events += c.drainEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(c.isOpen()) << "the hang-up is noticed";
    EXPECT_EQ(events, 2);
}

TEST(I3IpcConnection, NoSocketThereIsNoConnection) {
    Connection c;
    EXPECT_FALSE(c.open("/nonexistent/sway-ipc.sock"));
    // 200 bytes don't fit into sun_path, which holds 108 on Linux.
    EXPECT_FALSE(c.open(QByteArray(200, 'x')));
    EXPECT_FALSE(c.request(getTree, {}, 10).has_value());
}

} // namespace
} // namespace snihoviia::i3ipc
