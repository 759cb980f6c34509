// Сніговія's part inside GNOME Shell, the same for every extension format: it tells the
// program over the session bus where every window is, keeps the program's snow windows
// out of the way of clicks and below the shell's own chrome, and gives the program a
// button in the top bar where no tray shows its icon. The format's own file supplies
// Clutter, Gio, GLib, GObject, Meta, St, Main and PanelMenu.

const snowBusName = 'ua.snihoviia.Snihoviia.Shell';
const snowObjectPath = '/ua/snihoviia/Snihoviia/Shell';
const snowInterface = `<node>
  <interface name="ua.snihoviia.Snihoviia.Shell">
    <method name="GetWindows"><arg type="s" direction="out" name="report"/></method>
    <method name="SetOverlays"><arg type="at" direction="in" name="xids"/></method>
    <method name="ShowButton"><arg type="s" direction="in" name="icon"/></method>
    <method name="HideButton"/>
    <signal name="WindowsChanged"/>
    <signal name="ButtonClicked"><arg type="i" name="x"/><arg type="i" name="y"/></signal>
    <property name="Version" type="u" access="read"/>
  </interface>
</node>`;

const windowTypeNames = {
    [Meta.WindowType.NORMAL]: 'normal', [Meta.WindowType.DESKTOP]: 'desktop', [Meta.WindowType.DOCK]: 'dock',
    [Meta.WindowType.DIALOG]: 'dialog', [Meta.WindowType.MODAL_DIALOG]: 'dialog', [Meta.WindowType.TOOLBAR]: 'toolbar',
    [Meta.WindowType.MENU]: 'menu', [Meta.WindowType.UTILITY]: 'utility', [Meta.WindowType.SPLASHSCREEN]: 'splash',
    [Meta.WindowType.DROPDOWN_MENU]: 'menu', [Meta.WindowType.POPUP_MENU]: 'menu', [Meta.WindowType.TOOLTIP]: 'tooltip',
    [Meta.WindowType.NOTIFICATION]: 'notification', [Meta.WindowType.COMBO]: 'menu', [Meta.WindowType.DND]: 'dnd',
    [Meta.WindowType.OVERRIDE_OTHER]: 'other',
};

// Clutter 43 tells of a new child through its container interface; later ones by itself.
const childAddedSignal = GObject.signal_lookup('child-added', Clutter.Actor) ? 'child-added' : 'actor-added';

function rectOf(r) {
    return {x: r.x, y: r.y, width: r.width, height: r.height};
}

// X windows carry their id in the description ("0x1e00007"); native ones do not.
function xidOf(metaWindow) {
    const d = metaWindow.get_description() || '';
    return /^0x[0-9a-f]+$/i.test(d) ? parseInt(d, 16) : null;
}

class SnowShell {
    enable() {
        this._signals = [];
        this._windowSignals = new Map();
        this._overlayXids = new Set();
        this._overlayOwner = null;
        this._adopted = new Map(); // window actor -> what it had before
        this._changePending = 0;
        this._button = null;

        // The snow goes just above the windows: below the top bar, the notifications, the
        // overview, the lock screen and every shell menu and popup.
        this._group = new Clutter.Actor({name: 'snihoviia-snow', reactive: false});
        Main.layoutManager.uiGroup.insert_child_above(this._group, global.window_group);
        this._syncVisibility();

        const display = global.display;
        this._on(display, 'restacked', () => this._changed());
        this._on(display, 'workareas-changed', () => this._changed());
        this._on(display, 'in-fullscreen-changed', () => this._changed());
        this._on(display, 'window-created', (d, w) => this._windowCreated(w));
        this._on(global.workspace_manager, 'active-workspace-changed', () => this._changed());
        this._on(Main.layoutManager, 'monitors-changed', () => this._changed());
        this._on(Main.layoutManager.panelBox, 'notify::allocation', () => this._changed());
        this._on(Main.overview, 'showing', () => this._syncVisibility());
        this._on(Main.overview, 'hidden', () => this._syncVisibility());
        for (const actor of global.get_window_actors()) this._watchWindow(actor.get_meta_window());

        this._dbus = Gio.DBusExportedObject.wrapJSObject(snowInterface, this);
        this._dbus.export(Gio.DBus.session, snowObjectPath);
        this._nameId = Gio.bus_own_name_on_connection(Gio.DBus.session, snowBusName, Gio.BusNameOwnerFlags.NONE,
            null, null);
    }

    disable() {
        Gio.bus_unown_name(this._nameId);
        this._dbus.unexport();
        this._dbus = null;
        if (this._changePending) GLib.source_remove(this._changePending);
        this._changePending = 0;
        for (const [object, id] of this._signals) object.disconnect(id);
        this._signals = [];
        for (const [object, ids] of this._windowSignals) for (const id of ids) object.disconnect(id);
        this._windowSignals.clear();
        this._forgetOwner();
        this._group.destroy();
        this._group = null;
    }

    _on(object, name, fn) {
        this._signals.push([object, object.connect(name, fn)]);
    }

    _syncVisibility() {
        if (this._group) this._group.visible = !Main.overview.visible && Main.sessionMode.hasWindows;
    }

    // One signal for a burst of changes, once the shell has dealt with all of them.
    _changed() {
        if (this._changePending) return;
        this._changePending = GLib.idle_add(GLib.PRIORITY_DEFAULT_IDLE, () => {
            this._changePending = 0;
            if (this._dbus) this._dbus.emit_signal('WindowsChanged', null);
            return GLib.SOURCE_REMOVE;
        });
    }

    _windowCreated(metaWindow) {
        this._watchWindow(metaWindow);
        this._changed();
        // The window's actor exists by now, or on the next turn.
        this._adoptOverlay(metaWindow);
        GLib.idle_add(GLib.PRIORITY_DEFAULT, () => {
            this._adoptOverlay(metaWindow);
            return GLib.SOURCE_REMOVE;
        });
    }

    _watchWindow(metaWindow) {
        if (!metaWindow || this._windowSignals.has(metaWindow)) return;
        const ids = ['position-changed', 'size-changed', 'workspace-changed', 'notify::minimized',
            'notify::fullscreen', 'notify::above'].map(s => metaWindow.connect(s, () => this._changed()));
        ids.push(metaWindow.connect('unmanaged', () => {
            for (const id of this._windowSignals.get(metaWindow) || []) metaWindow.disconnect(id);
            this._windowSignals.delete(metaWindow);
            this._changed();
        }));
        this._windowSignals.set(metaWindow, ids);
    }

    _isOverlay(metaWindow) {
        const xid = metaWindow ? xidOf(metaWindow) : null;
        return xid !== null && this._overlayXids.has(xid);
    }

    // One of the program's snow windows: out of the pick (an actor that is not reactive
    // never takes a click, whatever XWayland says of its input region) and into our group.
    _adoptOverlay(metaWindow) {
        if (!this._group || !this._isOverlay(metaWindow)) return;
        const actor = metaWindow.get_compositor_private();
        if (!actor || this._adopted.has(actor)) return;
        const parent = actor.get_parent();
        const kept = {parent, ids: []};
        this._adopted.set(actor, kept);
        if (parent) parent.remove_child(actor);
        this._group.add_child(actor);
        this._passClicks(actor, kept);
        kept.ids.push([actor, actor.connect('destroy', () => this._adopted.delete(actor))]);
    }

    // The actor and all it holds, also a surface that replaces the one it had.
    _passClicks(actor, kept) {
        actor.reactive = false;
        kept.ids.push([actor, actor.connect('notify::reactive', a => {
            if (a.reactive) a.reactive = false;
        })]);
        kept.ids.push([actor, actor.connect(childAddedSignal, (a, child) => this._passClicks(child, kept))]);
        for (const child of actor.get_children()) this._passClicks(child, kept);
    }

    _release(actor, kept) {
        for (const [object, id] of kept.ids) {
            try {
                object.disconnect(id);
            } catch (e) {
                // Already gone with its actor.
            }
        }
        const back = kept.parent || global.top_window_group;
        if (actor.get_parent() === this._group) {
            this._group.remove_child(actor);
            back.add_child(actor);
        }
        const restore = a => {
            a.reactive = true;
            a.get_children().forEach(restore);
        };
        restore(actor);
    }

    _forgetOwner() {
        for (const [actor, kept] of this._adopted) this._release(actor, kept);
        this._adopted.clear();
        this._overlayXids.clear();
        this._hideButton();
        if (this._ownerWatch) Gio.bus_unwatch_name(this._ownerWatch);
        this._ownerWatch = 0;
        this._overlayOwner = null;
    }

    // What the program asks stays only while it is on the bus.
    _setOwner(sender) {
        if (sender === this._overlayOwner) return;
        this._forgetOwner();
        this._overlayOwner = sender;
        this._ownerWatch = Gio.bus_watch_name_on_connection(Gio.DBus.session, sender, Gio.BusNameWatcherFlags.NONE,
            null, () => this._forgetOwner());
    }

    _report() {
        const workspace = global.workspace_manager.get_active_workspace();
        const windows = [];
        for (const actor of global.get_window_actors()) { // bottom to top
            const w = actor.get_meta_window();
            if (!w || this._adopted.has(actor)) continue;
            windows.push(Object.assign(rectOf(w.get_frame_rect()), {
                id: w.get_stable_sequence(),
                xid: xidOf(w),
                pid: w.get_pid(),
                type: windowTypeNames[w.get_window_type()] || 'other',
                native: w.get_client_type() === Meta.WindowClientType.WAYLAND,
                overrideRedirect: w.is_override_redirect(),
                fullScreen: w.is_fullscreen(),
                minimized: w.minimized,
                above: w.is_above(),
                onActiveWorkspace: w.located_on_workspace(workspace),
                monitor: w.get_monitor(),
                shown: actor.visible,
            }));
        }
        const monitors = [];
        for (let i = 0; i < global.display.get_n_monitors(); ++i) {
            monitors.push(Object.assign(rectOf(global.display.get_monitor_geometry(i)),
                {work: rectOf(workspace.get_work_area_for_monitor(i))}));
        }
        const panel = Main.layoutManager.panelBox;
        const [px, py] = panel.get_transformed_position();
        return JSON.stringify({
            windows, monitors,
            activeWorkspace: workspace.index(),
            topBar: {x: px, y: py, width: panel.width, height: panel.height, shown: panel.visible && !!panel.mapped},
            overview: Main.overview.visible,
        });
    }

    _showButton(icon) {
        const gicon = Gio.FileIcon.new(Gio.File.new_for_path(icon));
        if (!this._button) {
            this._button = new PanelMenu.Button(0.0, 'Сніговія', true);
            this._icon = new St.Icon({gicon, style_class: 'system-status-icon'});
            this._button.add_child(this._icon);
            this._button.connect('event', (actor, event) => {
                const type = event.type();
                if (type !== Clutter.EventType.BUTTON_PRESS && type !== Clutter.EventType.TOUCH_BEGIN)
                    return Clutter.EVENT_PROPAGATE;
                const [x, y] = actor.get_transformed_position();
                const [, height] = actor.get_transformed_size();
                if (this._dbus)
                    this._dbus.emit_signal('ButtonClicked', new GLib.Variant('(ii)', [Math.round(x), Math.round(y + height)]));
                return Clutter.EVENT_STOP;
            });
            Main.panel.addToStatusArea('snihoviia', this._button);
        } else {
            this._icon.gicon = gicon;
        }
    }

    _hideButton() {
        if (!this._button) return;
        this._button.destroy();
        this._button = null;
        this._icon = null;
    }

    // ------------------------------------------------------------- the bus interface

    get Version() {
        return 1;
    }

    GetWindows() {
        return this._report();
    }

    SetOverlaysAsync(params, invocation) {
        const [xids] = params;
        this._setOwner(invocation.get_sender());
        const wanted = new Set(xids.map(Number));
        for (const [actor, kept] of [...this._adopted]) {
            if (wanted.has(xidOf(actor.get_meta_window()))) continue;
            this._release(actor, kept);
            this._adopted.delete(actor);
        }
        this._overlayXids = wanted;
        for (const actor of global.get_window_actors()) this._adoptOverlay(actor.get_meta_window());
        invocation.return_value(null);
        this._changed();
    }

    ShowButtonAsync(params, invocation) {
        const [icon] = params;
        this._setOwner(invocation.get_sender());
        this._showButton(icon);
        invocation.return_value(null);
    }

    HideButtonAsync(params, invocation) {
        this._hideButton();
        invocation.return_value(null);
    }
}
