// LXQt: pcmanfm-qt draws the picture of its profile's settings ([Desktop] Wallpaper
// and WallpaperMode) and takes a new one over D-Bus, as its --set-wallpaper does.
#include "Backgrounds.h"
#include "OurPictures.h"
#include "PcmanfmSettings.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>

namespace snihoviia {

namespace {

const QString service = QStringLiteral("org.pcmanfm.PCManFM");
constexpr int callMs = 5000;

QString profileOf(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a.startsWith(u"--profile=")) return a.mid(10);
        if ((a == u"--profile" || a == u"-p") && i + 1 < arguments.size()) return arguments[i + 1];
    }
    return QStringLiteral("default");
}

// A relative profile name only: it becomes a folder name.
bool plainName(const QString& profile) {
    return !profile.isEmpty() && !profile.contains(u'/') && profile != u"." && profile != u"..";
}

class LxqtBackground : public DesktopBackground {
public:
    explicit LxqtBackground(QString profile) : profile_(std::move(profile)) {}

    QString kind() const override { return QStringLiteral("lxqt"); }

    std::optional<QString> read(const QString& kept, QStringList* rejected) override {
        if (!plainName(profile_)) return std::nullopt;
        const QString file = settingsFile();
        if (file.isEmpty()) return std::nullopt;
        QSettings s(file, QSettings::IniFormat);
        const QString wallpaper = s.value(QStringLiteral("Desktop/Wallpaper")).toString();
        if (!kept.isEmpty() && isOurPicture(wallpaper)) {
            const auto k = valid(kept, rejected);
            if (k && k->value(u"profile").toString() == profile_)
                return QString::fromUtf8(QJsonDocument(*k).toJson(QJsonDocument::Compact));
        }
        // pcmanfm-qt takes no "no picture": one we could not put back is not replaced.
        if (wallpaper.isEmpty() || isOurPicture(wallpaper)) return std::nullopt;
        // Its mode, in the file's words; none written is its default, none.
        const QJsonObject o{
            {QStringLiteral("profile"), profile_},
            {QStringLiteral("wallpaper"), wallpaper},
            {QStringLiteral("mode"),
             s.value(QStringLiteral("Desktop/WallpaperMode"), QStringLiteral("none")).toString()}};
        return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    }

    bool set(const QString& file) override {
        // Our picture has the screen's size: every mode that shows a picture shows it
        // whole, so the user's stays, and nothing has to be put back of it (pcmanfm-qt
        // 1.2 does not apply a mode equal to the one its settings hold). Only where no
        // picture would show it is stretched.
        const QString own = pcmanfmCallMode(fileMode());
        return call(file, own.isEmpty() || own == u"color" ? QStringLiteral("stretch") : QString());
    }

    bool restore(const QString& kept, QStringList* rejected) override {
        const auto o = valid(kept, rejected);
        if (!o) return true; // nothing of it can go back
        profile_ = o->value(u"profile").toString();
        const QString wallpaper = o->value(u"wallpaper").toString();
        QString mode = o->value(u"mode").toString();
        const QString file = settingsFile();
        const QString now =
            file.isEmpty() ? QString() : QSettings(file, QSettings::IniFormat).value(QStringLiteral("Desktop/Wallpaper")).toString();
        if (!isOurPicture(now)) return true; // the user has chosen another since
        // Saved before the mode was kept: the file's own, which our picture did not change.
        if (mode.isEmpty()) mode = fileMode();
        if (running()) return call(wallpaper, pcmanfmCallMode(mode));
        // Not running: it reads its file when it starts.
        QSettings s(userFile(), QSettings::IniFormat);
        s.setValue(QStringLiteral("Desktop/Wallpaper"), wallpaper);
        if (!mode.isEmpty()) s.setValue(QStringLiteral("Desktop/WallpaperMode"), mode);
        s.sync();
        return s.status() == QSettings::NoError;
    }

private:
    // A kept background of pcmanfm-qt's: a plain profile name, a picture not of ours, a
    // mode in its file's words (or none, from before the mode was kept).
    static std::optional<QJsonObject> valid(const QString& kept, QStringList* rejected) {
        const QJsonObject o = QJsonDocument::fromJson(kept.toUtf8()).object();
        const QJsonValue profile = o.value(u"profile"), wallpaper = o.value(u"wallpaper"), mode = o.value(u"mode");
        const bool ok = profile.isString() && plainName(profile.toString()) && wallpaper.isString() &&
                        !wallpaper.toString().isEmpty() && !isOurPicture(wallpaper.toString()) &&
                        (mode.isUndefined() || (mode.isString() && (mode.toString().isEmpty() || mode.toString() == u"none" ||
                                                                    !pcmanfmCallMode(mode.toString()).isEmpty())));
        if (ok && o.size() <= 3) return o;
        if (rejected) *rejected << QStringLiteral("%1 (not a profile, picture and mode)").arg(kept.left(200));
        return std::nullopt;
    }
    QString userFile() const {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               QStringLiteral("/pcmanfm-qt/%1/settings.conf").arg(profile_);
    }
    // The file pcmanfm-qt reads: the user's own, else the profile's in the config
    // folders (the shipped one where the session names /usr/share among them).
    QString settingsFile() const {
        QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
        const QString user =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        dirs.removeAll(user);
        return pcmanfmSettingsFile(profile_, user, dirs);
    }
    // The mode in that file, in its words; empty where none is written.
    QString fileMode() const {
        const QString file = settingsFile();
        if (file.isEmpty()) return {};
        return QSettings(file, QSettings::IniFormat)
            .value(QStringLiteral("Desktop/WallpaperMode"))
            .toString();
    }
    static bool running() {
        const auto* bus = QDBusConnection::sessionBus().interface();
        return bus && bus->isServiceRegistered(service).value();
    }
    static bool call(const QString& file, const QString& mode) {
        QDBusMessage m = QDBusMessage::createMethodCall(service, QStringLiteral("/Application"),
                                                        QStringLiteral("org.pcmanfm.Application"),
                                                        QStringLiteral("setWallpaper"));
        m.setArguments({file, mode});
        return QDBusConnection::sessionBus().call(m, QDBus::Block, callMs).type() == QDBusMessage::ReplyMessage;
    }

    QString profile_;
};

} // namespace

std::unique_ptr<DesktopBackground> lxqtBackground(const QStringList& arguments) {
    return std::make_unique<LxqtBackground>(profileOf(arguments));
}

} // namespace snihoviia
