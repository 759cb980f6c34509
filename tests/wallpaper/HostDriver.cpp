/*
 * Starts the wallpaper host as a child process and drives it from outside, so tests judge it by
 * what the X server and its log show. Commands go out through a FIFO in the desktop's directory;
 * answers come back as lines in host.log, which done() polls. The window queries ask the X server
 * about the host's windows, which are recognised by process id. Construction has to succeed first,
 * since pid_ and fd_ are shared by the other methods. The free functions make test pictures and
 * compare screenshots with them.
 */
#include "HostDriver.h"

#include <QFile>
#include <QImage>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace snihoviia::test {

HostDriver::HostDriver(Desktop& desk, const std::map<std::string, std::string>& env) : desk_(desk) {
    const std::string fifo = desk.dir().toStdString() + "/commands";
    // Leaving here keeps fd_ and pid_ at -1, so started() is false and the destructor has nothing
    // to end or close.
    if (mkfifo(fifo.c_str(), 0600) != 0) return;
    // Read and write: opening never waits for the other end.
    fd_ = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    std::map<std::string, std::string> all = {{"QT_QPA_PLATFORM", ""}};
    // insert() keeps existing keys, so a QT_QPA_PLATFORM in `env` does not replace the entry
    // above.
    all.insert(env.begin(), env.end());
    pid_ = desk.spawn({WALLPAPER_HOST, fifo}, all, "host.log");
    // The constructor returns only once the host has logged that it is ready, or after 10 s with
    // started() false.
    if (!waitFor([&] { return log().contains("ready\n"); }, 10)) pid_ = -1;
}

HostDriver::~HostDriver() {
    if (pid_ > 0) desk_.end(pid_);
    if (fd_ >= 0) ::close(fd_);
}

void HostDriver::send(const std::vector<std::string>& commands) {
    std::string text;
    for (const std::string& c : commands)
        text += c + "\n";
    // One write keeps the commands adjacent in the pipe: {"open", "close"} goes out as
    // "open\nclose\n".
    const ssize_t n = ::write(fd_, text.data(), text.size());
    (void)n;
}

bool HostDriver::done(const std::string& verb, int times, double seconds) {
    const QString line = QString::fromStdString("done " + verb + "\n");
    // The count covers the whole log since the start, so a second "open" is awaited with times =
    // 2.
    return waitFor([&] { return log().count(line) >= times; }, seconds);
}

QString HostDriver::log() const {
    QFile f(desk_.dir() + "/host.log");
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

std::vector<xcb_window_t> HostDriver::windows() {
    xcb_connection_t* c = desk_.connection();
    const xcb_atom_t pidAtom = desk_.atom("_NET_WM_PID");
    std::vector<xcb_window_t> out;
    for (xcb_window_t w : desk_.stacking()) {
        auto cookie = xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1);
        xcb_get_property_reply_t* r = xcb_get_property_reply(c, cookie, nullptr);
        // The length is in bytes, so 4 means one 32-bit value; a window without the property gives
        // length 0.
        const bool ours = r && xcb_get_property_value_length(r) == 4 &&
                          *static_cast<uint32_t*>(xcb_get_property_value(r)) == uint32_t(pid_);
        std::free(r);
        if (ours) out.push_back(w);
    }
    return out;
}

std::vector<std::string> HostDriver::states(xcb_window_t w) {
    xcb_connection_t* c = desk_.connection();
    auto cookie = xcb_get_property(c, 0, w, desk_.atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64);
    xcb_get_property_reply_t* r = xcb_get_property_reply(c, cookie, nullptr);
    std::vector<std::string> names;
    if (r) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
        // Atoms are 4 bytes each: a 12-byte value holds three states.
        for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i) {
            xcb_get_atom_name_reply_t* n =
                xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atoms[i]), nullptr);
            // Atom names arrive without a terminating zero, so the length must be passed.
            if (n) names.emplace_back(xcb_get_atom_name_name(n), xcb_get_atom_name_name_length(n));
            std::free(n);
        }
    }
    std::free(r);
    return names;
}

std::optional<uint32_t> HostDriver::desktopOf(xcb_window_t w) {
    xcb_connection_t* c = desk_.connection();
    auto cookie = xcb_get_property(c, 0, w, desk_.atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 0, 1);
    xcb_get_property_reply_t* r = xcb_get_property_reply(c, cookie, nullptr);
    std::optional<uint32_t> d;
    // A window without the property gives nullopt, distinct from desktop 0.
    if (r && xcb_get_property_value_length(r) == 4)
        d = *static_cast<uint32_t*>(xcb_get_property_value(r));
    std::free(r);
    return d;
}

std::string HostDriver::title(xcb_window_t w) {
    xcb_connection_t* c = desk_.connection();
    // The limit counts 32-bit units, so at most 1024 bytes of the title are read.
    auto cookie =
        xcb_get_property(c, 0, w, desk_.atom("_NET_WM_NAME"), desk_.atom("UTF8_STRING"), 0, 256);
    xcb_get_property_reply_t* r = xcb_get_property_reply(c, cookie, nullptr);
    std::string name;
    if (r)
        name.assign(static_cast<const char*>(xcb_get_property_value(r)),
                    size_t(xcb_get_property_value_length(r)));
    std::free(r);
    return name;
}

xcb_window_t HostDriver::waitForWindow(const std::string& wanted, double seconds) {
    xcb_window_t found = XCB_NONE;
    waitFor(
        [&] {
            for (xcb_window_t w : windows())
                if (title(w) == wanted) found = w;
            // A matching title is not enough: polling goes on until the window also has a frame.
            return found != XCB_NONE && desk_.frameOf(found).has_value();
        },
        seconds);
    return found;
}

bool near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

double agreement(const QImage& shot, const QImage& expected, const QRect& rect) {
    const QRect r = rect & shot.rect() & expected.rect();
    // An empty overlap, as with a null screenshot, counts as no agreement instead of dividing by
    // zero.
    if (r.isEmpty()) return 0;
    long same = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            same += near(shot.pixel(x, y), expected.pixel(x, y)) ? 1 : 0;
    return double(same) / (double(r.width()) * r.height());
}

QString writePicture(const QString& dir, const QString& name, QSize size, QRgb colour) {
    QImage img(size, QImage::Format_RGB32);
    // The noise flips only the lowest bit of each channel, so it stays within near()'s default
    // tolerance of 3.
    img.fill(colour);
    for (int y = 0; y < img.height(); y += 2)
        for (int x = (y * 7) % 3; x < img.width(); x += 3)
            img.setPixel(x, y, colour ^ 0x010101);
    const QString path = dir + "/" + name;
    // Uncompressed, so that writing a large one is quick while reading stays slow.
    img.save(path, "PNG", size.width() > 2000 ? 100 : -1);
    return path;
}

} // namespace snihoviia::test
