// The sway source against a compositor stand-in on a socket of the test's own: the
// events wake (the tree read after them is there when the change is told), a
// compositor that goes away is a failed read, and one that comes back is read again.
#include "sway/SwayWindowSource.h"

#include "sway/I3Ipc.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace snihoviia {
namespace {

const QByteArray tree = R"({"type":"root","id":1,"nodes":[{"type":"output","name":"A","id":2,
    "rect":{"x":0,"y":0,"width":800,"height":600},"current_workspace":"1","nodes":[
    {"type":"workspace","name":"1","id":3,"rect":{"x":0,"y":20,"width":800,"height":580},"nodes":[],
     "floating_nodes":[{"type":"floating_con","id":10,"pid":77,"app_id":"a","visible":true,
       "rect":{"x":10,"y":40,"width":300,"height":200}}]}]}]})";

// Answers get_tree and subscribe (as sway 1.7 does) on every connection; sends an event to subscribers
// when asked; stop() closes everything and the listening socket too.
class Compositor {
public:
    explicit Compositor(std::string path) : path_(std::move(path)) { start(); }
    ~Compositor() { stop(); }
    void start() {
        ::unlink(path_.c_str());
        listen_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path_.c_str(), sizeof(a.sun_path) - 1);
        EXPECT_EQ(::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
        EXPECT_EQ(::listen(listen_, 4), 0);
        running_ = true;
        thread_ = std::thread([this] { serve(); });
    }
    void stop() {
        if (!running_) return;
        running_ = false;
        thread_.join();
        ::close(listen_);
        ::unlink(path_.c_str());
    }
    void sendEvent() { pendingEvents_ += 1; }
    int subscribers() const { return subscribers_; }
    int trees() const { return trees_; }

private:
    void serve() {
        std::vector<int> peers;
        std::vector<int> subscribed;
        std::vector<QByteArray> buffers;
        while (running_) {
            std::vector<pollfd> fds{{listen_, POLLIN, 0}};
            for (int p : peers) fds.push_back({p, POLLIN, 0});
            ::poll(fds.data(), fds.size(), 10);
            if (fds[0].revents & POLLIN) {
                peers.push_back(::accept(listen_, nullptr, nullptr));
                buffers.emplace_back();
            }
            for (size_t i = 0; i + 1 < fds.size(); ++i) {
                if (!(fds[i + 1].revents & POLLIN)) continue;
                char chunk[4096];
                const ssize_t n = ::read(peers[i], chunk, sizeof(chunk));
                if (n <= 0) continue;
                buffers[i].append(chunk, n);
                i3ipc::Message m;
                while (i3ipc::takeMessage(buffers[i], m) == i3ipc::Take::message) {
                    QByteArray reply;
                    if (m.type == i3ipc::getTree) {
                        reply = i3ipc::encode(m.type, tree);
                        ++trees_;
                    }
                    if (m.type == i3ipc::getVersion)
                        reply = i3ipc::encode(m.type, R"({"variant":"sway","major":1,"minor":7,"patch":0})");
                    // As sway 1.7: no output event, and a list naming one is refused.
                    if (m.type == i3ipc::subscribe && m.payload.contains("output")) {
                        reply = i3ipc::encode(m.type, R"({"success": false})");
                    } else if (m.type == i3ipc::subscribe) {
                        reply = i3ipc::encode(m.type, R"({"success": true})");
                        subscribed.push_back(peers[i]);
                        ++subscribers_;
                    }
                    (void)!::write(peers[i], reply.constData(), size_t(reply.size()));
                }
            }
            for (; pendingEvents_ > 0; --pendingEvents_)
                for (int s : subscribed) {
                    const QByteArray e = i3ipc::encode(3 | i3ipc::eventBit, R"({"change":"move"})");
                    (void)!::write(s, e.constData(), size_t(e.size()));
                }
        }
        for (int p : peers) ::close(p);
    }

    std::string path_;
    int listen_ = -1;
    std::atomic<bool> running_{false};
    std::atomic<int> pendingEvents_{0};
    std::atomic<int> subscribers_{0};
    std::atomic<int> trees_{0};
    std::thread thread_;
};

bool spinUntil(const std::function<bool()>& done, double seconds = 5) {
    const double end = monotonicNow() + seconds;
    while (monotonicNow() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (done()) return true;
    }
    return false;
}

TEST(SwayWindowSource, EventsWakeAndAVanishedCompositorIsAFailedReadUntilItReturns) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name};
    QCoreApplication app(argc, argv);
    char tmpl[] = "/tmp/sway-source-test-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    const std::string path = dir + "/sway-ipc.sock";
    Compositor sway(path);

    SwayWindowSource source(QByteArray::fromStdString(path), nullptr);
    int changes = 0;
    int treesWhenTold = 0;
    source.setOnChange([&] {
        ++changes;
        treesWhenTold = sway.trees();
    });
    ASSERT_TRUE(spinUntil([&] { return sway.subscribers() == 1; }));
    ASSERT_TRUE(source.waitForList(5));
    auto list = source.readWindows();
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].ownerPid, 77);
    EXPECT_EQ(*(*list)[0].bounds, QRectF(10, 40, 300, 200));
    EXPECT_EQ(source.desktop().reserved, (std::vector<QRectF>{QRectF(0, 0, 800, 20)}));
    const auto version = source.version();
    ASSERT_TRUE(version.has_value());
    EXPECT_TRUE(version->sway);
    EXPECT_EQ(version->minor, 7);

    // A subscription is followed by a read and a word of it.
    EXPECT_TRUE(spinUntil([&] { return changes >= 1; })) << changes;
    int told = changes;
    const int treesBefore = sway.trees();
    sway.sendEvent();
    EXPECT_TRUE(spinUntil([&] { return changes == told + 1; })) << changes;
    EXPECT_GT(treesWhenTold, treesBefore) << "the tree after the event is read before the change is told";

    // Gone: told once, and the reads fail soon, without waiting for a reply.
    told = changes;
    sway.stop();
    EXPECT_TRUE(spinUntil([&] { return changes == told + 1; })) << changes;
    EXPECT_TRUE(spinUntil([&] { return !source.readWindows().has_value(); }));
    EXPECT_FALSE(source.isConnected());

    // Back: read and subscribed again once the retry interval has passed.
    sway.start();
    EXPECT_TRUE(spinUntil([&] { return source.readWindows().has_value(); },
                          SwayWindowSource::reconnectInterval + 5));
    EXPECT_TRUE(spinUntil([&] { return sway.subscribers() == 2; }));
    // Told, also where the event came while the source was still subscribing.
    told = changes;
    sway.sendEvent();
    EXPECT_TRUE(spinUntil([&] { return changes > told; })) << changes;
    sway.stop();
    ::rmdir(dir.c_str());
}

} // namespace
} // namespace snihoviia
