// How soon a paused overlay shows a window's move: moves a client window (by its
// id) back and forth on $DISPLAY and, each time the overlay of the program with the
// given pid has been still for a while, times from the move request to the first
// change of the overlay's pixels along the window's top edge (where its garland
// hangs). Prints one line per move and the median and maximum, in milliseconds.
//   bench_wake PID WINDOW [moves (10)] [still seconds (3)]
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

xcb_connection_t* c = nullptr;
xcb_window_t root = 0;

xcb_atom_t atom(const char* name) {
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    std::free(r);
    return a;
}

// The mapped override-redirect top-level window of `pid` that covers the most.
xcb_window_t overlayOf(uint32_t pid) {
    const xcb_atom_t pidAtom = atom("_NET_WM_PID");
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree) return 0;
    xcb_window_t best = 0;
    long bestArea = 0;
    const xcb_window_t* kids = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        auto* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, kids[i]), nullptr);
        auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, kids[i]), nullptr);
        auto* p = xcb_get_property_reply(c, xcb_get_property(c, 0, kids[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const bool mine = p && xcb_get_property_value_length(p) == 4 &&
                          *static_cast<uint32_t*>(xcb_get_property_value(p)) == pid;
        if (a && g && mine && a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE &&
            long(g->width) * g->height > bestArea) {
            best = kids[i];
            bestArea = long(g->width) * g->height;
        }
        std::free(a);
        std::free(g);
        std::free(p);
    }
    std::free(tree);
    return best;
}

struct Box {
    int x, y, w, h;
};

// The frame of a client: its top-level ancestor's geometry.
Box frameOf(xcb_window_t w) {
    for (;;) {
        auto* t = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        if (!t) return {0, 0, 0, 0};
        const xcb_window_t parent = t->parent;
        std::free(t);
        if (parent == root || parent == 0) break;
        w = parent;
    }
    auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    Box b{g ? g->x : 0, g ? g->y : 0, g ? g->width : 0, g ? g->height : 0};
    std::free(g);
    return b;
}

std::vector<uint8_t> pixels(xcb_window_t overlay, Box b) {
    auto* r = xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, overlay, int16_t(b.x),
                                                   int16_t(b.y), uint16_t(b.w), uint16_t(b.h), ~0u),
                                  nullptr);
    std::vector<uint8_t> out;
    if (r) out.assign(xcb_get_image_data(r), xcb_get_image_data(r) + xcb_get_image_data_length(r));
    std::free(r);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_wake PID WINDOW [moves] [still-seconds]\n");
        return 2;
    }
    const auto pid = uint32_t(std::strtoul(argv[1], nullptr, 0));
    const auto client = xcb_window_t(std::strtoul(argv[2], nullptr, 0));
    const int moves = argc > 3 ? std::atoi(argv[3]) : 10;
    const double still = argc > 4 ? std::atof(argv[4]) : 3;
    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_window_t overlay = overlayOf(pid);
    if (!overlay) {
        std::fprintf(stderr, "bench_wake: no overlay of pid %u\n", pid);
        return 1;
    }
    std::vector<double> ms;
    for (int i = 0; i < moves; ++i) {
        const Box f = frameOf(client);
        // The window's top edge and what hangs from it, on both its old and new place.
        const Box band{std::max(0, f.x - 40), std::max(0, f.y - 20), f.w + 80, 80};
        std::vector<uint8_t> before = pixels(overlay, band);
        auto quietSince = Clock::now();
        const auto giveUp = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() - quietSince < std::chrono::duration<double>(still)) {
            if (Clock::now() > giveUp) {
                std::fprintf(stderr, "bench_wake: the overlay never kept still\n");
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            auto now = pixels(overlay, band);
            if (now != before) {
                before = std::move(now);
                quietSince = Clock::now();
            }
        }
        if (std::all_of(before.begin(), before.end(), [](uint8_t v) { return v == 0; })) {
            std::fprintf(stderr, "bench_wake: nothing drawn along the window's top\n");
            return 1;
        }
        const int16_t dx = (i % 2) ? -40 : 40;
        const uint32_t to[] = {uint32_t(int32_t(f.x + dx)), uint32_t(int32_t(f.y))};
        const auto t0 = Clock::now();
        xcb_configure_window(c, client, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, to);
        xcb_flush(c);
        double seen = -1;
        while (Clock::now() - t0 < std::chrono::seconds(10)) {
            if (pixels(overlay, band) != before) {
                seen = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        std::printf("move %d: %.1f ms\n", i + 1, seen);
        std::fflush(stdout);
        if (seen < 0) return 1;
        ms.push_back(seen);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("median %.1f ms, max %.1f ms over %zu moves\n", ms[ms.size() / 2], ms.back(), ms.size());
    xcb_disconnect(c);
    return 0;
}
