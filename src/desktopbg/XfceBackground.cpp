// Xfce: xfdesktop draws what xfconf holds under /backdrop in the channel xfce4-desktop,
// one picture per screen, monitor and workspace.
#include "Backgrounds.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace snihoviia {

namespace {

const QString channel = QStringLiteral("xfce4-desktop");
constexpr int callMs = 5000;
constexpr int zoomed = 5; // image-style: scaled to cover, cropped

class XfceBackground : public DesktopBackground {
public:
    QString kind() const override { return QStringLiteral("xfce"); }

    std::optional<QString> read() override {
        const auto all = properties();
        if (!all) return std::nullopt;
        QJsonObject saved;
        for (const QString& image : images(*all)) {
            saved.insert(image, tagged(all->value(image)));
            const QString style = styleOf(image);
            saved.insert(style, all->contains(style) ? tagged(all->value(style)) : QJsonValue());
        }
        if (saved.isEmpty()) return std::nullopt; // xfdesktop has not set up its monitors yet
        return QString::fromUtf8(QJsonDocument(saved).toJson(QJsonDocument::Compact));
    }

    bool set(const QString& file) override {
        const auto all = properties();
        if (!all) return false;
        const QStringList list = images(*all);
        bool ok = !list.isEmpty();
        for (const QString& image : list) {
            ok = setProperty(styleOf(image), zoomed) && ok;
            ok = setProperty(image, file) && ok;
        }
        return ok;
    }

    bool restore(const QString& saved) override {
        const QJsonObject o = QJsonDocument::fromJson(saved.toUtf8()).object();
        bool ok = true;
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QJsonObject v = it.value().toObject();
            if (it.value().isNull()) ok = reset(it.key()) && ok;
            else if (v.contains(u"i")) ok = setProperty(it.key(), v.value(u"i").toInt()) && ok;
            else ok = setProperty(it.key(), v.value(u"s").toString()) && ok;
        }
        return ok;
    }

private:
    static QJsonValue tagged(const QVariant& v) {
        if (v.typeId() == QMetaType::QString) return QJsonObject{{QStringLiteral("s"), v.toString()}};
        return QJsonObject{{QStringLiteral("i"), v.toInt()}};
    }
    static QString styleOf(QString image) {
        return image.replace(QRegularExpression(QStringLiteral("/last-image$")), QStringLiteral("/image-style"));
    }
    static QStringList images(const QVariantMap& all) {
        static const QRegularExpression image(
            QStringLiteral("^/backdrop/screen\\d+/monitor[^/]+/workspace\\d+/last-image$"));
        QStringList out;
        for (auto it = all.begin(); it != all.end(); ++it)
            if (image.match(it.key()).hasMatch()) out << it.key();
        return out;
    }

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
    static bool reset(const QString& property) {
        return call(QStringLiteral("ResetProperty"), {channel, property, false}).type() ==
               QDBusMessage::ReplyMessage;
    }
};

} // namespace

std::unique_ptr<DesktopBackground> xfceBackground() { return std::make_unique<XfceBackground>(); }

} // namespace snihoviia
