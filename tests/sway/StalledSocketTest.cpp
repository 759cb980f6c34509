// The sway source against sockets of the test's own that misbehave: accept and never
// answer, answer half a header, dribble a byte every 50 ms, send only events, or send a
// tree far too big. Reads stay instant all along (the main thread's frames go on), a
// source whose events socket misbehaves still delivers its trees, and none of them
// holds up its end.
#include "sway/SwayWindowSource.h"

#include "sway/I3Ipc.h"
#include "sway/SwayTree.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace snihoviia {
namespace {

// The first four spoil the way a reply arrives; the last two send a well-formed reply in full, and
// only its size is the trouble.
enum class Misbehaviour { stall, truncated, dribble, eventsOnly, hugeTree, manyWindows };

// Builds a get_tree reply with one output, one workspace and the given number of floating windows.
// Ids count up from 100, and x wraps at 1500, so the rightmost window ends at 1499 + 300 = 1799,
// inside the 1920-wide output.
QByteArray treeOf(int windows) {
    QByteArray list;
    // An entry takes at most 75 bytes with its comma at the counts used here, so the list is
    // allocated once.
    list.reserve(windows * 80);
    for (int i = 0; i < windows; ++i) {
        if (i) list += ',';
        list += R"({"id":)" + QByteArray::number(100 + i) + R"(,"pid":4242,"rect":{"x":)" +
                QByteArray::number(i % 1500) + R"(,"y":40,"width":300,"height":200}})";
    }
    return R"({"type":"root","id":1,"nodes":[{"type":"output","name":"A","id":2,"rect":{"x":0,"y":0,"width":1920,"height":1080},
        "current_workspace":"1","nodes":[{"type":"workspace","name":"1","id":3,"rect":{"x":0,"y":0,"width":1920,"height":1080},
        "nodes":[],"floating_nodes":[)" +
           list + "]}]}]}";
}

// A socket that answers as told: every reply misbehaves, or (`onlySubscribe`) only the
// reply to subscribe, get_tree and get_version being answered well.
class BadCompositor {
public:
    BadCompositor(std::string path, Misbehaviour how, bool onlySubscribe)
        : path_(std::move(path)), how_(how), onlySubscribe_(onlySubscribe) {
        if (how == Misbehaviour::hugeTree) tree_ = treeOf(100000);
        else if (how == Misbehaviour::manyWindows) tree_ = treeOf(20000);
        else tree_ = treeOf(2);
        ::unlink(path_.c_str());
        listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path_.c_str(), sizeof(a.sun_path) - 1);
        EXPECT_EQ(::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
        EXPECT_EQ(::listen(listen_, 8), 0);
        // Started last, because serve() uses the listening socket and the tree at once. As the
        // socket already listens, a source can connect right after construction.
        thread_ = std::thread([this] { serve(); });
    }
    ~BadCompositor() {
        // serve() looks at this flag once a round and poll() waits 5 ms at most, so the join is
        // short. Only then may the listening socket be closed.
        running_ = false;
        thread_.join();
        ::close(listen_);
        ::unlink(path_.c_str());
    }
    // Counts the get_tree requests that reached answer(), even if little or nothing of the reply
    // went out. It is atomic because the test reads it while the serving thread counts.
    int64_t treesSent() const { return trees_; }

private:
    // One connection: `in` keeps received bytes until they form a message, `out` what is still to
    // be sent. Once set, drip and flood stay on for the rest of the connection.
    struct Peer {
        int fd;
        QByteArray in, out;
        bool drip = false, flood = false;
        double dripped = 0;
    };

    void answer(Peer& p, const i3ipc::Message& m) {
        const bool bad = !onlySubscribe_ || m.type == i3ipc::subscribe;
        QByteArray body = "{}";
        if (m.type == i3ipc::getTree) body = tree_;
        if (m.type == i3ipc::getVersion) body = R"({"major":1,"minor":9,"patch":0,"variant":"sway"})";
        if (m.type == i3ipc::subscribe) body = R"({"success":true})";
        const QByteArray reply = i3ipc::encode(m.type, body);
        if (m.type == i3ipc::getTree) ++trees_;
        // The oversized trees go out unspoiled, as do replies that are to be answered well; the
        // switch below sees only the other four kinds.
        if (!bad || how_ == Misbehaviour::hugeTree || how_ == Misbehaviour::manyWindows) {
            p.out += reply;
            return;
        }
        switch (how_) {
        // Nothing is queued but the connection stays open, so the client sees silence and no
        // hang-up.
        case Misbehaviour::stall: break;
        // The 6-byte magic and one byte of the length: a valid start that never becomes a header.
        case Misbehaviour::truncated: p.out += reply.left(7); break;
        case Misbehaviour::dribble:
            // At a byte per 50 ms the subscribe reply (14 + 16 bytes) takes about 1.5 s, while a
            // tree of more than 300 bytes needs over 15 s and can't be complete within the 3 s of
            // the test.
            p.out += reply;
            p.drip = true;
            break;
        case Misbehaviour::eventsOnly: p.flood = true; break;
        default: break;
        }
    }

    // One thread serves every peer, so no call in the loop may block on a single one. Each round
    // takes in requests, accepts at most one new peer and then sends what is due.
    void serve() {
        std::vector<Peer> peers;
        double lastFlood = 0;
        while (running_) {
            std::vector<pollfd> fds{{listen_, POLLIN, 0}};
            for (const Peer& p : peers) fds.push_back({p.fd, POLLIN, 0});
            ::poll(fds.data(), fds.size(), 5);
            // fds[0] is the listening socket, so peer i is at i + 1. New peers are added only
            // after this loop, which keeps the two lists in step.
            for (size_t i = 0; i < peers.size(); ++i) {
                if (!(fds[i + 1].revents & (POLLIN | POLLHUP))) continue;
                char chunk[4096];
                const ssize_t n = ::recv(peers[i].fd, chunk, sizeof chunk, MSG_DONTWAIT);
                if (n <= 0) continue;
                peers[i].in.append(chunk, n);
                i3ipc::Message m;
                while (i3ipc::takeMessage(peers[i].in, m) == i3ipc::Take::message) answer(peers[i], m);
            }
            if (fds[0].revents & POLLIN) {
                const int c = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK);
                if (c >= 0) peers.push_back({c, {}, {}});
            }
            const double now = monotonicNow();
            // One event per 5 ms at most. Without onlySubscribe every peer gets them, even before
            // it asks for anything; the 64 KiB cap on `out` below stops the queue from growing
            // when a peer doesn't read.
            const bool flood = how_ == Misbehaviour::eventsOnly && now - lastFlood >= 0.005;
            if (flood) lastFlood = now;
            for (Peer& p : peers) {
                // An event stream without end, where a reply is awaited.
                if (flood && (p.flood || !onlySubscribe_) && p.out.size() < (1 << 16))
                    p.out += i3ipc::encode(3 | i3ipc::eventBit, R"({"change":"move"})");
                if (p.out.isEmpty()) continue;
                qsizetype size = p.out.size();
                if (p.drip) {
                    if (now - p.dripped < 0.05) continue;
                    p.dripped = now;
                    size = 1;
                }
                // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE
                // that would end the test program. A full socket buffer may take only part or
                // nothing; the rest stays in `out` for a later round.
                const ssize_t sent = ::send(p.fd, p.out.constData(), size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (sent > 0) p.out.remove(0, sent);
            }
        }
        for (const Peer& p : peers) ::close(p.fd);
    }

    std::string path_;
    Misbehaviour how_;
    bool onlySubscribe_;
    QByteArray tree_;
    int listen_ = -1;
    std::atomic<bool> running_{true};
    std::atomic<int64_t> trees_{0};
    std::thread thread_;
};

TEST(SwayWindowSource, MisbehavingSocketsNeverHoldUpTheFrames) {
    // QCoreApplication keeps references to argc and argv, so both live in variables that outlast
    // it.
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name};
    QCoreApplication app(argc, argv);
    char tmpl[] = "/tmp/sway-stall-test-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);

    // One socket, the source reading from it and what was measured. `source` is declared after
    // `sway`, so it is destroyed first, while its socket is still served.
    struct Case {
        const char* what;
        Misbehaviour how;
        bool onlySubscribe;
        std::unique_ptr<BadCompositor> sway;
        std::unique_ptr<SwayWindowSource> source;
        double longestRead = 0;
        int lists = 0;
        size_t mostWindows = 0;
        int changes = 0;
    };
    std::vector<Case> cases;
    cases.push_back({"never answers", Misbehaviour::stall, false, {}, {}});
    cases.push_back({"never answers subscribe", Misbehaviour::stall, true, {}, {}});
    cases.push_back({"half a header", Misbehaviour::truncated, false, {}, {}});
    cases.push_back({"half a header to subscribe", Misbehaviour::truncated, true, {}, {}});
    cases.push_back({"a byte per 50 ms", Misbehaviour::dribble, false, {}, {}});
    cases.push_back({"a byte per 50 ms to subscribe", Misbehaviour::dribble, true, {}, {}});
    cases.push_back({"only events", Misbehaviour::eventsOnly, false, {}, {}});
    cases.push_back({"only events after subscribe", Misbehaviour::eventsOnly, true, {}, {}});
    cases.push_back({"a tree of 100 000 windows", Misbehaviour::hugeTree, false, {}, {}});
    cases.push_back({"a tree of 20 000 windows", Misbehaviour::manyWindows, false, {}, {}});
    // Sockets and sources start only once the vector is complete: the callback keeps a reference
    // to its Case, which a growing vector would move away.
    for (size_t i = 0; i < cases.size(); ++i) {
        Case& c = cases[i];
        const std::string path = dir + "/sock" + std::to_string(i);
        c.sway = std::make_unique<BadCompositor>(path, c.how, c.onlySubscribe);
        c.source = std::make_unique<SwayWindowSource>(QByteArray::fromStdString(path), nullptr);
        c.source->setOnChange([&c] { ++c.changes; });
    }

    // Frames at 60 a second for 3 s, each reading every source once, as the tracker would.
    int frames = 0;
    const double end = monotonicNow() + 3;
    while (monotonicNow() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        for (Case& c : cases) {
            const double before = monotonicNow();
            const auto list = c.source->readWindows();
            // Keeps the worst single read, because one long wait would hold up a frame even if the
            // average were small.
            c.longestRead = std::max(c.longestRead, monotonicNow() - before);
            if (list) {
                ++c.lists;
                c.mostWindows = std::max(c.mostWindows, list->size());
            }
        }
        ++frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    // Generous bounds: the old reads waited 500 ms for a reply.
    EXPECT_GT(frames, 90);
    // With 16 ms of sleep per round, 3 s allow at most about 187 frames; the 90 asked for above
    // leave room for a slow machine.
    for (const Case& c : cases) {
        EXPECT_LT(c.longestRead, 0.2) << c.what;
        // Where only the events socket misbehaves, the trees still come.
        if (c.onlySubscribe) {
            EXPECT_GT(c.lists, 0) << c.what;
        } else if (c.how != Misbehaviour::manyWindows) {
            // No usable tree ever arrives in these cases, so a list here would be made up. The 20
            // 000 windows are exempt, as that tree is accepted and cut down.
            EXPECT_EQ(c.lists, 0) << c.what;
        }
    }
    // The indexes 8 and 9 follow the order of the push_back calls above. The count shows that the
    // huge tree was really requested, so its missing list isn't just a source that never asked.
    const Case& huge = cases[8];
    EXPECT_GT(huge.sway->treesSent(), 0) << "asked, and refused unread";
    const Case& many = cases[9];
    EXPECT_GT(many.lists, 0);
    // Exactly the limit: the surplus of the 20 000 windows is dropped, not the whole list.
    EXPECT_EQ(many.mostWindows, maxSwayWindows);

    // A source waiting for a reply that never comes ends at once.
    const double before = monotonicNow();
    // Only the sources end here. Their sockets go on misbehaving meanwhile, so the time covers
    // sources that get no help from the other side.
    for (Case& c : cases) c.source.reset();
    EXPECT_LT(monotonicNow() - before, 1.0);
    // Ends the compositors, which remove their socket files; rmdir needs the folder empty.
    cases.clear();
    ::rmdir(dir.c_str());
}

} // namespace
} // namespace snihoviia
