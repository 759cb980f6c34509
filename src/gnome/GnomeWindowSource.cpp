/*
 * Keeps the latest window report from the extension's D-Bus service and answers window queries
 * from it, or from the fallback while the service is absent. A change signal leads to an
 * asynchronous fetch, which stores the raw report and calls onChange_. Parsing waits until
 * readWindows(), which also refreshes what desktop() returns, so the list has to be read first.
 * Overlay ids and the button icon are remembered even while inactive and sent again when the
 * service appears.
 */
#include "GnomeWindowSource.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace snihoviia {

namespace {

const QString service = QStringLiteral("ua.snihoviia.Snihoviia.Shell");
const QString path = QStringLiteral("/ua/snihoviia/Snihoviia/Shell");
const QString iface = QStringLiteral("ua.snihoviia.Snihoviia.Shell");

} // namespace

GnomeWindowSource::GnomeWindowSource(WindowSource* fallback)
    : fallback_(fallback),
      watcher_(new QDBusServiceWatcher(service, QDBusConnection::sessionBus(),
                                       QDBusServiceWatcher::WatchForRegistration |
                                           QDBusServiceWatcher::WatchForUnregistration,
                                       this)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] { appeared(); });
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this] { vanished(); });
    // Subscribed before the blocking call below, so a change made while that call waits still
    // causes a fetch afterwards.
    bus.connect(service, path, iface, QStringLiteral("WindowsChanged"), this, SLOT(windowsChanged()));
    bus.connect(service, path, iface, QStringLiteral("ButtonClicked"), this, SLOT(buttonPressed(int, int)));
    // The watcher reports only later changes of ownership, so a service that is already running
    // has to be found here.
    if (bus.isConnected() && bus.interface()->isServiceRegistered(service)) {
        active_ = true;
        // The first list before the program goes on: the overlays' first frames need it.
        QDBusMessage m = QDBusMessage::createMethodCall(service, path, iface, QStringLiteral("GetWindows"));
        const QDBusMessage r = bus.call(m, QDBus::Block, 3000);
        const QString json = r.arguments().value(0).toString();
        // On a timeout, an error or an oversized reply report_ stays empty, and readWindows()
        // returns nothing for the active service until a later fetch succeeds.
        if (r.type() == QDBusMessage::ReplyMessage && json.size() <= maxReport) report_ = json.toUtf8();
    }
}

GnomeWindowSource::~GnomeWindowSource() {
    // Nothing to undo: the extension forgets what we asked once we leave the bus.
}

void GnomeWindowSource::appeared() {
    if (active_) return;
    active_ = true;
    if (!overlays_.empty()) setOverlays(overlays_);
    if (!button_.isEmpty()) tell("ShowButton", {button_});
    fetch();
    emit activeChanged(true);
}

void GnomeWindowSource::vanished() {
    if (!active_) return;
    active_ = false;
    // Dropped so that a returning service is not represented by its old list before its first
    // fetch completes.
    report_.reset();
    if (onChange_) onChange_();
    emit activeChanged(false);
}

void GnomeWindowSource::tell(const char* method, const QVariantList& args) {
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, iface, QLatin1String(method));
    m.setArguments(args);
    QDBusConnection::sessionBus().asyncCall(m, 3000);
}

void GnomeWindowSource::setOverlays(std::vector<uint32_t> xids) {
    overlays_ = std::move(xids);
    if (!active_) return;
    QList<qulonglong> ids;
    for (uint32_t id : overlays_) ids << id;
    tell("SetOverlays", {QVariant::fromValue(ids)});
}

void GnomeWindowSource::setButton(const QString& iconFile) {
    // Compared by name only: new contents under the same file name are not announced.
    if (iconFile == button_) return;
    button_ = iconFile;
    if (!active_) return;
    if (iconFile.isEmpty()) tell("HideButton", {});
    else tell("ShowButton", {iconFile});
}

void GnomeWindowSource::windowsChanged() {
    if (active_) fetch();
}

// One question at a time; a change signal while it is out asks once more after.
void GnomeWindowSource::fetch() {
    // Three signals during one pending call cause a single extra call, made after the first has
    // finished, so the last state is still picked up.
    if (fetching_) {
        fetchAgain_ = true;
        return;
    }
    fetching_ = true;
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, iface, QStringLiteral("GetWindows"));
    auto* call = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(m, 3000), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* c) {
        c->deleteLater();
        fetching_ = false;
        const QDBusPendingReply<QString> reply = *c;
        // The service may have vanished while the call was out, and its late reply must not refill
        // report_; a failed call keeps the previous report.
        if (!reply.isError() && active_ && reply.value().size() <= maxReport) {
            report_ = reply.value().toUtf8();
            if (onChange_) onChange_();
        }
        if (fetchAgain_) {
            fetchAgain_ = false;
            fetch();
        }
    });
}

void GnomeWindowSource::buttonPressed(int x, int y) { emit buttonClicked(QPoint(x, y)); }

std::optional<std::vector<RawWindow>> GnomeWindowSource::readWindows() {
    if (!active_) return fallback_ ? fallback_->readWindows() : std::nullopt;
    if (!report_) return std::nullopt;
    // Parsed afresh on each call with the current screens_, so new screens apply without another
    // fetch.
    auto layout = parseGnomeReport(*report_, screens_);
    if (!layout) return std::nullopt;
    desktop_ = std::move(layout->desktop);
    return std::move(layout->windows);
}

DesktopState GnomeWindowSource::desktop() const {
    if (!active_) return fallback_ ? fallback_->desktop() : DesktopState{};
    return desktop_;
}

} // namespace snihoviia
