#include "DesktopPicture.h"

#include "Backgrounds.h"
#include "DesktopWindow.h"

#include "settings/Settings.h"
#include "wallpaper/WallpaperPicture.h"
#include "wallpaper/WallpaperStore.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QThreadPool>

#include <cstdio>

namespace snihoviia {

namespace {

xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

std::optional<DrawnDesktop> drawn() {
    return drawnDesktop(connection(), qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
}

// The prepared picture's file: named for the photo, its version and the size, so that
// a desktop that keeps pictures by name sees each new one as new.
QString fileFor(const QUrl& location, QSize pixels) {
    const QFileInfo info(location.toLocalFile());
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(location.toString().toUtf8());
    h.addData(QByteArray::number(info.lastModified().toMSecsSinceEpoch()));
    h.addData(QByteArray::number(info.size()));
    h.addData(QByteArray::number(pixels.width()) + 'x' + QByteArray::number(pixels.height()));
    return DesktopPicture::folder() + QStringLiteral("/background-") +
           QString::fromLatin1(h.result().toHex().left(16)) + QStringLiteral(".png");
}

// Runs on a worker: the photo prepared for `pixels` in a file of its own. Empty when
// the photo cannot be prepared or the file not written.
QString prepare(const QUrl& location, QSize pixels) {
    const QString file = fileFor(location, pixels);
    if (QFileInfo::exists(file)) return file;
    const auto surface = WallpaperStore::surface(location, QSizeF(pixels));
    if (!surface) return {};
    QDir().mkpath(DesktopPicture::folder());
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || !surface->save(&out, "PNG") || !out.commit()) return {};
    return file;
}

} // namespace

DesktopPicture::DesktopPicture(Settings& settings)
    : settings_(settings),
      keeper_({[this] { return settings_.savedDesktopBackground(); },
               [this](const QString& v) { settings_.setSavedDesktopBackground(v); }},
              [](const QString& kind) { return makeBackground(kind); }) {}

DesktopPicture::~DesktopPicture() = default;

QString DesktopPicture::folder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/snihoviia/desktop-background");
}

QString DesktopPicture::drawingDesktop() {
    const auto d = drawn();
    return d ? d->kind : QString();
}

bool DesktopPicture::available() {
    const auto d = drawn();
    if (!d) return false;
    const auto desktop = makeBackground(d->kind, &d->window);
    return desktop && desktop->read().has_value();
}

void DesktopPicture::show(const QUrl& location) {
    QSize pixels;
    for (QScreen* s : QGuiApplication::screens()) {
        const QSize px = wallpaperPixels(s->geometry().size(), s->devicePixelRatio());
        if (px.width() * px.height() > pixels.width() * pixels.height()) pixels = px;
    }
    if (wanted_ && wanted_->first == location && wanted_->second == pixels) return;
    wanted_ = {location, pixels};
    const std::int64_t token = ++token_;
    std::weak_ptr<char> life = life_;
    QThreadPool::globalInstance()->start([location, pixels, token, life, self = this] {
        QString file = prepare(location, pixels);
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        QMetaObject::invokeMethod(
            app,
            [token, life, self, file = std::move(file)] {
                // Dies on the main thread only, so a live handle means a live object.
                if (life.expired()) return;
                self->prepared(token, file);
            },
            Qt::QueuedConnection);
    });
}

void DesktopPicture::prepared(std::int64_t token, const QString& file) {
    if (token != token_) return;
    // A photo that cannot be prepared is not shown, as on our own window.
    if (file.isEmpty()) return;
    const auto d = drawn();
    const auto desktop = d ? makeBackground(d->kind, &d->window) : nullptr;
    if (desktop && keeper_.show(*desktop, file)) {
        removeFiles(file);
        return;
    }
    wanted_.reset();
    if (onRefused) onRefused();
}

void DesktopPicture::restore() {
    ++token_;
    wanted_.reset();
    if (!keeper_.holds()) return;
    if (keeper_.restore())
        removeFiles({});
    else
        std::fputs("snihoviia: the desktop background could not be put back now; "
                   "it is tried again at the next start\n",
                   stderr);
}

// Our pictures but `keep`: the desktop no longer shows them.
void DesktopPicture::removeFiles(const QString& keep) {
    QDir dir(folder());
    for (const QFileInfo& f : dir.entryInfoList({QStringLiteral("background-*.png")}, QDir::Files))
        if (f.absoluteFilePath() != QFileInfo(keep).absoluteFilePath()) QFile::remove(f.absoluteFilePath());
}

} // namespace snihoviia
