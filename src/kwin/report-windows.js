// Loaded into KWin by Сніговія: sends every window's frame, stacking order and state
// over D-Bus whenever one of them changes.
(function () {
    var service = "%SERVICE%";
    var queued = false;
    function on(object, name, fn) {
        if (object && object[name] && object[name].connect) object[name].connect(fn);
    }
    function send() {
        var order = workspace.stackingOrder || workspace.clientList();
        var list = [];
        for (var i = order.length - 1; i >= 0; --i) { // front-most first
            var c = order[i];
            if (!c || c.deleted) continue;
            var g = c.frameGeometry;
            list.push({
                id: String(c.internalId), pid: c.pid, x: g.x, y: g.y, width: g.width, height: g.height,
                normal: !!(c.normalWindow || c.dialog || c.utility), dock: !!c.dock,
                minimized: !!c.minimized, desktop: c.desktop, onAll: !!c.onAllDesktops,
                fullScreen: !!c.fullScreen, opacity: c.opacity, above: !!c.keepAbove, below: !!c.keepBelow
            });
        }
        callDBus(service, "/windows", "org.snihoviia.Windows", "update",
                 JSON.stringify({currentDesktop: workspace.currentDesktop, windows: list}));
    }
    function watch(c) {
        ["frameGeometryChanged", "fullScreenChanged", "desktopChanged", "minimizedChanged",
         "opacityChanged", "keepAboveChanged", "keepBelowChanged"].forEach(function (s) { on(c, s, send); });
    }
    workspace.clientList().forEach(watch);
    on(workspace, "clientAdded", function (c) { watch(c); send(); });
    ["clientRemoved", "currentDesktopChanged", "clientMinimized", "clientUnminimized", "clientActivated",
     "stackingOrderChanged"].forEach(function (s) { on(workspace, s, send); });
    send();
})();
