/*
 * Sends one notification whose text depends on the state of the extension. A mark file is made
 * before the notice goes out, and a later call that finds it returns at once. The state in which
 * the extension is installed but off also gets a button, whose callback asks the shell to enable
 * it and reports a refusal on standard error.
 */
#include "ExtensionNotice.h"

#include "tray/Notifier.h"

#include <QFile>

#include <cstdio>

namespace snihoviia {

void offerShellExtension(Notifier& notifier, ExtensionState state, const QString& runtimeDir) {
    // Without a runtime folder there is no place for the mark, and the notice would come back at
    // every start, so none is sent.
    if (state == ExtensionState::on || state == ExtensionState::noShell || runtimeDir.isEmpty()) return;
    // The runtime folder lasts as long as the login: one notice per session, whatever the answer.
    QFile mark(runtimeDir + QStringLiteral("/snihoviia-extension-told"));
    // Opening for writing creates the file, and its existence is the whole mark; it stays empty.
    // Where it cannot be made, the notice is left out as well.
    if (mark.exists() || !mark.open(QIODevice::WriteOnly)) return;
    mark.close();
    Notice n;
    n.summary = QStringLiteral("Сніговія: сніг вимкнено");
    const QString why = QStringLiteral("У GNOME під Wayland сніг без розширення «Сніговія» для GNOME Shell "
                                       "перехоплював би кожне клацання, тож його вимкнено. ");
    switch (state) {
    case ExtensionState::off:
        n.body = why + QStringLiteral("Розширення встановлене, але вимкнене: увімкніть його, і сніг з’явиться.");
        n.actions = {{QStringLiteral("enable"), QStringLiteral("Увімкнути розширення")}};
        n.onAction = [](const QString& key) {
            if (key != QLatin1String("enable")) return;
            if (!enableShellExtension()) {
                std::fputs("snihoviia: GNOME Shell did not turn the extension on\n", stderr);
                std::fflush(stderr);
            }
        };
        break;
    case ExtensionState::missing:
        n.body = why + QStringLiteral("Розширення приходить із пакунком Сніговії. Встановлене під час сеансу "
                                      "GNOME знайде лише після наступного входу: вийдіть із сеансу й увійдіть знову.");
        break;
    // Covers the states that have no case of their own; on and noShell have already returned
    // above.
    default:
        n.body = why + QStringLiteral("Розширення не запрацювало в цій версії GNOME Shell (причину показує "
                                      "застосунок «Розширення»).");
        break;
    }
    n.timeoutMs = 0;
    notifier.notify(n);
}

} // namespace snihoviia
