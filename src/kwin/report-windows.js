// Loaded into KWin by Сніговія: sends every window's frame, stacking order and state,
// and each screen's work area, over D-Bus whenever one of them changes.
(function () {
    var service = "%SERVICE%";
    var self = %PID%;
    function on(object, name, fn) {
        if (object && object[name] && object[name].connect) object[name].connect(fn);
    }
    function rect(g) {
        return {x: g.x, y: g.y, width: g.width, height: g.height};
    }
    // Bottom to top. KWin 5 lists windows in the order they came and tells each one's
    // place in the stack; KWin 6 gives the stack itself.
    function stack() {
        if (workspace.stackingOrder) return workspace.stackingOrder;
        var order = workspace.clientList().slice();
        order.sort(function (a, b) { return a.stackingOrder - b.stackingOrder; });
        return order;
    }
    function screens() {
        var out = [];
        var n = workspace.numScreens || 0;
        for (var s = 0; s < n; ++s)
            out.push({whole: rect(workspace.clientArea(KWin.ScreenArea, s, workspace.currentDesktop)),
                      work: rect(workspace.clientArea(KWin.MaximizeArea, s, workspace.currentDesktop))});
        return out;
    }
    function send() {
        var order = stack();
        var list = [];
        for (var i = order.length - 1; i >= 0; --i) { // front-most first
            var c = order[i];
            if (!c || c.deleted) continue;
            // The program's own Wayland surfaces (its layer-shell snow, which KWin lists as
            // windows) are no window: all its others are X windows, with an X id.
            if (c.pid == self && !c.windowId) continue;
            var g = c.frameGeometry;
            list.push({
                id: String(c.internalId), pid: c.pid, x: g.x, y: g.y, width: g.width, height: g.height,
                normal: !!(c.normalWindow || c.dialog || c.utility), dock: !!c.dock, desktopWindow: !!c.desktopWindow,
                minimized: !!c.minimized, desktop: c.desktop, onAll: !!c.onAllDesktops,
                fullScreen: !!c.fullScreen, opacity: c.opacity, above: !!c.keepAbove, below: !!c.keepBelow
            });
        }
        callDBus(service, "/windows", "org.snihoviia.Windows", "update",
                 JSON.stringify({currentDesktop: workspace.currentDesktop, windows: list, screens: screens()}));
    }
    // One report for a burst of changes, sent once KWin has finished with them (a new
    // panel's work area, for one, is set after the panel is added).
    var timer = typeof QTimer !== "undefined" ? new QTimer() : null;
    if (timer) {
        timer.singleShot = true;
        timer.interval = 0;
        timer.timeout.connect(send);
    }
    function changed() {
        if (timer) timer.start();
        else send();
    }
    function watch(c) {
        ["frameGeometryChanged", "fullScreenChanged", "desktopChanged", "minimizedChanged", "opacityChanged",
         "keepAboveChanged", "keepBelowChanged", "stackingOrderChanged"].forEach(function (s) { on(c, s, changed); });
    }
    workspace.clientList().forEach(watch);
    on(workspace, "clientAdded", function (c) { watch(c); changed(); });
    ["clientRemoved", "currentDesktopChanged", "clientMinimized", "clientUnminimized", "clientActivated",
     "stackingOrderChanged", "numberScreensChanged", "screenResized", "virtualScreenGeometryChanged"]
        .forEach(function (s) { on(workspace, s, changed); });
    send();
})();
