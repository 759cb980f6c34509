// Clicks the left button at a point of a KWin session through KWin's fake input, so
// the click takes the compositor's own path to whatever surface is there.
//   kwin-click X Y      (logical coordinates; WAYLAND_DISPLAY names the session)
// KWin grants the interface only where its permission checks are off
// (KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 in its environment).
#include "fake-input-client-protocol.h"

#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wayland-client.h>

static struct org_kde_kwin_fake_input* input;
static uint32_t version;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* iface, uint32_t v) {
    (void)data;
    if (strcmp(iface, org_kde_kwin_fake_input_interface.name) == 0 && v >= 3) {
        version = v < 4 ? v : 4;
        input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, version);
    }
}

static void globalRemove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener listener = {global, globalRemove};

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: kwin-click X Y\n");
        return 2;
    }
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "kwin-click: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, NULL);
    wl_display_roundtrip(display);
    if (!input) {
        fprintf(stderr, "kwin-click: the compositor offers no org_kde_kwin_fake_input (version 3)\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(input, "snihoviia tests", "clicks through the snow");
    org_kde_kwin_fake_input_pointer_motion_absolute(input, wl_fixed_from_double(atof(argv[1])),
                                                    wl_fixed_from_double(atof(argv[2])));
    wl_display_roundtrip(display);
    org_kde_kwin_fake_input_button(input, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
    wl_display_roundtrip(display);
    org_kde_kwin_fake_input_button(input, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
    const int ok = wl_display_roundtrip(display) >= 0;
    wl_display_disconnect(display);
    return ok ? 0 : 1;
}
