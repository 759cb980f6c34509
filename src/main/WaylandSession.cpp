/*
 * Judges, from facts about the desktop session, which window list to use, whether the overlays may
 * be shown, and how to say so in the log line and to the user. sessionFromEnvironment() fills in
 * only what environment variables tell; whether the IPC answers, the state of the GNOME extension
 * and how clicks pass must be set before the other functions are asked. Nothing here keeps state.
 * Decisions and texts rest on the same tests, with GNOME's bar looked at first, so a changed rule
 * has to be carried through to the sentences as well.
 */
#include "WaylandSession.h"

namespace snihoviia {

// `env` is the lookup to use, and it must give an empty array for a variable that is not set.
SessionFacts sessionFromEnvironment(const std::function<QByteArray(const char*)>& env) {
    SessionFacts f;
    // Either sign is enough: a display name, or the session type alone.
    f.wayland = !env("WAYLAND_DISPLAY").isEmpty() || env("XDG_SESSION_TYPE") == "wayland";
    f.ipcSocket = env("SWAYSOCK");
    // I3SOCK counts only when SWAYSOCK is empty. A path found here does not yet mean that anyone
    // answers on it; ipcAnswers says that.
    if (f.ipcSocket.isEmpty()) f.ipcSocket = env("I3SOCK");
    f.desktop = QString::fromLocal8Bit(env("XDG_CURRENT_DESKTOP"));
    return f;
}

// The order is the preference. In a Wayland session where the IPC answers and an X list is
// published too, the IPC wins, because the X list lacks native Wayland windows. GNOME's list is
// taken on X11 as well when the extension is on; any other X11 session uses the X list.
WindowList chooseWindowList(const SessionFacts& f) {
    if (f.wayland && f.ipcAnswers) return WindowList::ipc;
    if (f.wayland && f.kwinScript) return WindowList::kwin;
    if (f.gnomeExtension == ExtensionState::on) return WindowList::gnome;
    if (!f.wayland || f.xListPublished) return WindowList::x11;
    return WindowList::none;
}

bool gnomeKeepsOverlaysOff(const SessionFacts& f) {
    // No value means the extension plays no part in this session, so nothing is barred on its
    // account. Past this line the value may be dereferenced.
    if (!f.gnomeExtension || *f.gnomeExtension == ExtensionState::on) return false;
    // On X11 only where GNOME Shell runs (not another window manager of a GNOME session).
    return f.wayland || *f.gnomeExtension != ExtensionState::noShell;
}

bool overlaysAllowed(const SessionFacts& f, bool forced) {
    // GNOME's bar comes before everything else: while it stands, neither layerShell nor
    // overlaysPassClicks can allow the overlays, and `forced` alone decides.
    if (gnomeKeepsOverlaysOff(f)) return forced;
    // Any one of three is enough: layer surfaces, the running extension, or X windows whose clicks
    // are held back neither by the compositor nor by XWayland.
    return f.layerShell || f.gnomeExtension == ExtensionState::on ||
           (f.overlaysPassClicks && f.clickCatchingXwayland.isEmpty());
}

QString clickCatchingXwayland(uint32_t release) {
    // Seen with 22.1.9 under KWin 5.27. Newer releases hand each window's X input shape to
    // the compositor as its surface's input region; 24.1 is taken as the first, erring
    // towards clicks that reach their windows.
    constexpr uint32_t passesFrom = 12401000;
    // Empty means that clicks pass; otherwise the result is the version, for use in the messages.
    if (release >= passesFrom) return {};
    // For 12201009: 122 % 100 gives 22, 12201 % 100 gives 1 and the last three digits give 9, so
    // "22.1.9". By the same reckoning passesFrom is 24.1.0.
    return QStringLiteral("%1.%2.%3").arg(release / 100000 % 100).arg(release / 1000 % 100).arg(release % 1000);
}

namespace {

// Why Сніговія's Shell extension does not run, and what the user can do.
QString extensionAdvice(ExtensionState state) {
    const QString uuid = QString::fromLatin1(shellExtensionUuid);
    switch (state) {
    case ExtensionState::off:
        // One arg() call fills both places, since it replaces every occurrence of the
        // lowest-numbered marker.
        return QStringLiteral("Сніговія's GNOME Shell extension (%1) is installed but off: turn it on in the "
                              "Extensions app, or with `gnome-extensions enable %1`")
            .arg(uuid);
    case ExtensionState::missing:
        return QStringLiteral("Сніговія's GNOME Shell extension (%1) is not found: install Сніговія's package, "
                              "which brings it, then log out and in (under Wayland GNOME Shell finds an extension "
                              "installed during a session only at the next login)")
            .arg(uuid);
    case ExtensionState::broken:
        return QStringLiteral("Сніговія's GNOME Shell extension (%1) failed in this GNOME Shell (the Extensions app "
                              "tells why)")
            .arg(uuid);
    case ExtensionState::noShell:
        return QStringLiteral("Сніговія's GNOME Shell extension (%1) cannot be asked: GNOME Shell does not answer "
                              "on the session bus")
            .arg(uuid);
    // Nothing to advise, so the empty string below is returned. The switch has no default, which
    // lets a compiler that checks enum switches point out a state added later.
    case ExtensionState::on: break;
    }
    return {};
}

// Whether the snow is shown at all: layer surfaces pass every click, X windows only
// where neither the compositor nor XWayland keeps the clicks over them.
bool snowShows(const SessionFacts& f) {
    // Leaves the GNOME extension out of account; sessionLine() tests gnomeKeepsOverlaysOff()
    // before it relies on this.
    return f.layerShell || (f.overlaysPassClicks && f.clickCatchingXwayland.isEmpty());
}

// Where the snow is drawn, the list in use and its blind spot.
QString listLine(const SessionFacts& f) {
    // Ends in "; " because each case below goes on with its clause about the window list.
    const QString head = f.layerShell
                             ? QStringLiteral("snihoviia: Wayland session, drawing in the compositor's layer "
                                              "shell (surfaces above the windows that every click passes "
                                              "through), the rest through XWayland; ")
                             : QStringLiteral("snihoviia: Wayland session, drawing through XWayland; ");
    switch (chooseWindowList(f)) {
    case WindowList::ipc:
        return head + QStringLiteral("window list: the compositor's i3 IPC (%1), native and XWayland "
                                     "windows; it cannot see popups and layer-shell surfaces "
                                     "(bars count by the edges they keep free)")
                          .arg(QString::fromLocal8Bit(f.ipcSocket));
    case WindowList::kwin:
        return head + QStringLiteral("window list: KWin's own, reported by a script loaded into it, native and "
                                     "XWayland windows, panels and work areas; it cannot see popups");
    case WindowList::gnome:
        return head + QStringLiteral("window list: GNOME Shell's own, reported by Сніговія's Shell extension (%1), "
                                     "native and XWayland windows, work areas and the top bar; the extension lets "
                                     "every click through the snow and keeps it below the top bar")
                          .arg(QString::fromLatin1(shellExtensionUuid));
    // sessionLine() returns before this for an X11 session, so x11 here means the list XWayland
    // publishes inside a Wayland one.
    case WindowList::x11: {
        QString line = head + QStringLiteral("window list: XWayland's X list, XWayland windows only; "
                                             "it cannot see native Wayland windows, which get no snow");
        // A socket path at this point means that the IPC did not answer, for otherwise
        // chooseWindowList() would have picked ipc.
        if (!f.ipcSocket.isEmpty())
            line += QStringLiteral(" (the i3 IPC socket %1 does not answer)").arg(QString::fromLocal8Bit(f.ipcSocket));
        else if (f.desktop.contains(QLatin1String("GNOME"), Qt::CaseInsensitive))
            line += QStringLiteral(" (GNOME tells other programs nowhere where windows are)");
        return line;
    }
    case WindowList::none: {
        QString line = head + QStringLiteral("no window list: the compositor publishes none, not even of XWayland "
                                             "windows");
        if (snowShows(f)) line += QStringLiteral("; snow falls and drifts along the bottom, no window gets any");
        return line;
    }
    }
    return {};
}

} // namespace

// Gives the user the reason in Ukrainian, and an empty string when nothing bars the overlays. The
// causes are tried in the order sessionLine() uses: GNOME, then the compositor, then XWayland.
// With more than one, only the first is named.
QString barredSentence(const SessionFacts& f) {
    if (gnomeKeepsOverlaysOff(f)) {
        const QString why = f.wayland ? QStringLiteral("У GNOME під Wayland сніг без розширення «Сніговія» для "
                                                       "GNOME Shell забирав би кожне клацання у вікон.")
                                      : QStringLiteral("У GNOME сніг без розширення «Сніговія» для GNOME Shell "
                                                       "забирав би клацання, що вибирають і піднімають вікна.");
        // gnomeKeepsOverlaysOff() was true, so the value is there and is not `on`.
        switch (*f.gnomeExtension) {
        case ExtensionState::off:
            return why + QStringLiteral(" Розширення встановлене, але вимкнене: увімкніть його, і сніг з’явиться.");
        case ExtensionState::missing:
            return why + QStringLiteral(" Розширення приходить із пакунком Сніговії; встановлене під час сеансу "
                                        "GNOME знайде лише після наступного входу: вийдіть із сеансу й увійдіть знову.");
        // Takes in broken and, under Wayland, noShell; on X11 noShell bars nothing and does not
        // get here.
        default:
            return why + QStringLiteral(" Розширення не запрацювало в цій версії GNOME Shell (причину показує "
                                        "застосунок «Розширення»).");
        }
    }
    // Outside GNOME's bar, X11 has nothing to explain, and layer surfaces pass clicks whatever
    // sway or XWayland do.
    if (!f.wayland || f.layerShell) return {};
    if (!f.overlaysPassClicks)
        return QStringLiteral("Цей sway (старший за 1.9) віддає вікнам XWayland усі клацання над ними, тож "
                              "сніг не давав би працювати з вікнами. Зі sway 1.9 і новішим сніг іде.");
    if (!f.clickCatchingXwayland.isEmpty())
        return QStringLiteral("Цей XWayland (%1) віддає своїм вікнам усі клацання над ними, тож сніг не "
                              "давав би працювати з вікнами. З новішим XWayland сніг іде.")
            .arg(f.clickCatchingXwayland);
    return {};
}

// Empty for an X11 session with nothing barred; a Wayland session always gets a line, starting
// with its window list.
QString sessionLine(const SessionFacts& f) {
    if (!f.wayland) {
        // GNOME Shell on X11 finds the window to focus or raise under a click by its own
        // pick, which the overlays' actors win unless the extension makes them pass.
        if (gnomeKeepsOverlaysOff(f))
            return QStringLiteral("snihoviia: GNOME on X11 without Сніговія's Shell extension: GNOME Shell would "
                                  "give the snow the click that focuses or raises the window under it, so the snow "
                                  "and the garlands stay off here: ") +
                   extensionAdvice(*f.gnomeExtension);
        return {};
    }
    QString line = listLine(f);
    // Returns before the sway and XWayland reasons, so the line carries one cause and the advice
    // that fits the extension's state.
    if (gnomeKeepsOverlaysOff(f))
        return line + QStringLiteral("; over XWayland windows GNOME Shell gives the snow every click unless "
                                     "Сніговія's Shell extension passes them on, so the snow and the garlands stay "
                                     "off here: ") +
               extensionAdvice(*f.gnomeExtension) +
               QStringLiteral(" (SNIHOVIIA_FORCE_OVERLAY=1 shows them all the same, and they then take those clicks)");
    // Layer surfaces pass every click, whatever sway or XWayland do with X windows.
    if (snowShows(f)) return line;
    // snowShows() was false, so at least one of the two causes holds. If sway is not to blame,
    // clickCatchingXwayland is not empty and there is a version to put in the text.
    if (!f.overlaysPassClicks)
        line += QStringLiteral("; this sway (before 1.9) gives an XWayland window every click under it, whatever "
                               "its input shape, so the snow and the garlands stay off here");
    else
        line += QStringLiteral("; this XWayland (%1) gives its windows every click over them, whatever "
                               "their input shape, so the snow and the garlands stay off here")
                    .arg(f.clickCatchingXwayland);
    return line + QStringLiteral(" (SNIHOVIIA_FORCE_OVERLAY=1 shows them all the same, and they then take "
                                 "those clicks)");
}

} // namespace snihoviia
