// KDE Plasma: plasmashell draws each desktop containment's wallpaper plugin; the
// picture plugin (org.kde.image) is set through its scripting over D-Bus.
#include "Backgrounds.h"
#include "JsString.h"
#include "PlasmaSaved.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QUrl>

namespace snihoviia {

namespace {

constexpr int callMs = 10000;

// Each desktop's plugin and picture, as JSON text.
const char* readScript = R"(var out = [];
var ds = desktops();
for (var i = 0; i < ds.length; ++i) {
  var d = ds[i];
  d.currentConfigGroup = ["Wallpaper", "org.kde.image", "General"];
  out.push({id: d.id, plugin: d.wallpaperPlugin, image: d.readConfig("Image")});
}
print(JSON.stringify(out));
)";

// %1: the picture's URL; every desktop shows it. The fill mode stays the user's: the
// script cannot remove a key it would add, and the picture has the screen's size.
const char* setScript = R"(var url = %1;
var ds = desktops();
for (var i = 0; i < ds.length; ++i) {
  var d = ds[i];
  d.wallpaperPlugin = "org.kde.image";
  d.currentConfigGroup = ["Wallpaper", "org.kde.image", "General"];
  d.writeConfig("Image", url);
}
)";

// %1: the desktops to put back, as restore takes them (PlasmaSaved), as a string to parse.
const char* restoreScript = R"(var saved = JSON.parse(%1);
var ds = desktops();
for (var i = 0; i < ds.length; ++i) {
  var d = ds[i];
  for (var j = 0; j < saved.length; ++j) {
    var s = saved[j];
    if (s.id !== d.id) continue;
    d.currentConfigGroup = ["Wallpaper", "org.kde.image", "General"];
    d.writeConfig("Image", s.image === undefined || s.image === null ? "" : s.image);
    d.wallpaperPlugin = s.plugin;
  }
}
)";

std::optional<QString> evaluate(const QString& script) {
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.kde.plasmashell"),
                                                    QStringLiteral("/PlasmaShell"),
                                                    QStringLiteral("org.kde.PlasmaShell"),
                                                    QStringLiteral("evaluateScript"));
    m.setArguments({script});
    const QDBusMessage r = QDBusConnection::sessionBus().call(m, QDBus::Block, callMs);
    if (r.type() != QDBusMessage::ReplyMessage) return std::nullopt;
    return r.arguments().isEmpty() ? QString() : r.arguments().at(0).toString();
}

std::optional<plasma::Saved> desktopsNow() {
    const auto out = evaluate(QString::fromLatin1(readScript));
    if (!out) return std::nullopt;
    QStringList unreadable;
    plasma::Saved now = plasma::parse(out->trimmed(), &unreadable);
    if (now.empty()) return std::nullopt;
    return now;
}

class PlasmaBackground : public DesktopBackground {
public:
    QString kind() const override { return QStringLiteral("plasma"); }

    std::optional<QString> read(const QString& kept, QStringList* rejected) override {
        const auto now = desktopsNow();
        if (!now) return std::nullopt;
        return plasma::encode(kept.isEmpty() ? plasma::own(*now)
                                             : plasma::keep(plasma::decode(kept, rejected), *now));
    }
    bool set(const QString& file) override {
        const QString url = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
        return evaluate(QString::fromLatin1(setScript).arg(jsString(url))).has_value();
    }
    bool restore(const QString& kept, QStringList* rejected) override {
        const auto now = desktopsNow();
        if (!now) return false;
        const plasma::Saved back = plasma::toRestore(plasma::decode(kept, rejected), *now);
        if (back.empty()) return true;
        return evaluate(QString::fromLatin1(restoreScript).arg(jsString(plasma::encode(back)))).has_value();
    }
};

} // namespace

std::unique_ptr<DesktopBackground> plasmaBackground() { return std::make_unique<PlasmaBackground>(); }

} // namespace snihoviia
