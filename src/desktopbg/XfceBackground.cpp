// Xfce: xfdesktop draws what xfconf holds under /backdrop in the channel xfce4-desktop,
// one picture per screen, monitor and workspace.
#include "Backgrounds.h"
#include "XfceSaved.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QRegularExpression>

namespace snihoviia {

namespace {

const QString channel = QStringLiteral("xfce4-desktop");
constexpr int callMs = 5000;
constexpr int zoomed = 5; // image-style: scaled to cover, cropped

class XfceBackground : public DesktopBackground {
public:
    QString kind() const override { return QStringLiteral("xfce"); }

    std::optional<QString> read(const QString& kept, QStringList* rejected) override {
        const auto all = properties();
        if (!all) return std::nullopt;
        const xfce::Saved saved =
            kept.isEmpty() ? xfce::own(*all) : xfce::keep(xfce::decode(kept, rejected), *all);
        if (saved.empty()) return std::nullopt; // xfdesktop has not set up its monitors yet
        return xfce::encode(saved);
    }

    bool set(const QString& file) override {
        const auto all = properties();
        if (!all) return false;
        static const QRegularExpression image(
            QStringLiteral("^(/backdrop/screen\\d+/monitor[^/]+/workspace\\d+)/last-image$"));
        bool any = false, ok = true;
        for (auto it = all->begin(); it != all->end(); ++it) {
            const auto m = image.match(it.key());
            if (!m.hasMatch()) continue;
            any = true;
            // The picture first: a run killed in between leaves ours, which is put back whole.
            ok = setProperty(it.key(), file) && ok;
            ok = setProperty(m.captured(1) + QStringLiteral("/image-style"), zoomed) && ok;
        }
        return any && ok;
    }

    bool restore(const QString& kept, QStringList* rejected) override {
        const auto all = properties();
        if (!all) return false;
        bool ok = true;
        // Each picture last: a run killed half way leaves ours, and so the whole of it
        // for the next start, never the user's picture with our fit.
        const xfce::Saved back = xfce::toRestore(xfce::decode(kept, rejected), *all);
        for (const bool pictures : {false, true})
            for (const auto& [property, value] : back)
                if (property.endsWith(u"/last-image") == pictures)
                    ok = (value ? setProperty(property, *value) : reset(property)) && ok;
        return ok;
    }

private:
    static QDBusMessage call(const QString& method, const QVariantList& args) {
        QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.xfce.Xfconf"),
                                                        QStringLiteral("/org/xfce/Xfconf"),
                                                        QStringLiteral("org.xfce.Xfconf"), method);
        m.setArguments(args);
        return QDBusConnection::sessionBus().call(m, QDBus::Block, callMs);
    }
    static std::optional<QVariantMap> properties() {
        const QDBusMessage r = call(QStringLiteral("GetAllProperties"), {channel, QStringLiteral("/backdrop")});
        if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return std::nullopt;
        QVariantMap all;
        const QDBusArgument arg = r.arguments().at(0).value<QDBusArgument>();
        arg >> all;
        for (auto it = all.begin(); it != all.end(); ++it)
            if (it->canConvert<QDBusVariant>()) *it = it->value<QDBusVariant>().variant();
        return all;
    }
    static bool setProperty(const QString& property, const QVariant& value) {
        return call(QStringLiteral("SetProperty"), {channel, property, QVariant::fromValue(QDBusVariant(value))})
                   .type() == QDBusMessage::ReplyMessage;
    }
    // A property that is not there is as good as reset.
    static bool reset(const QString& property) {
        const QDBusMessage r = call(QStringLiteral("ResetProperty"), {channel, property, false});
        return r.type() == QDBusMessage::ReplyMessage ||
               r.errorName() == u"org.xfce.Xfconf.Error.PropertyNotFound";
    }
};

} // namespace

std::unique_ptr<DesktopBackground> xfceBackground() { return std::make_unique<XfceBackground>(); }

} // namespace snihoviia
