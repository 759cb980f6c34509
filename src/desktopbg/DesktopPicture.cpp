#include "DesktopPicture.h"

#include "Backgrounds.h"
#include "DesktopWindow.h"
#include "DurableFile.h"
#include "OurPictures.h"

#include "settings/Settings.h"
#include "wallpaper/WallpaperPicture.h"
#include "wallpaper/WallpaperStore.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QSaveFile>
#include <QScreen>
#include <QThreadPool>

#include <cstdio>

namespace snihoviia {

namespace {

// Waited for at the end for what is under way on the desktop: each call on it times out
// by itself, so this bounds only a desktop that answers each call just in time.
constexpr int endWaitMs = 20000;

xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

std::optional<DrawnDesktop> drawn() {
    return drawnDesktop(connection(), qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
}

void say(const QString& line) {
    std::fprintf(stderr, "snihoviia: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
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

// Our pictures but `keep`; the folder too once it is empty.
void removeFiles(const QString& keep) {
    QDir dir(DesktopPicture::folder());
    for (const QFileInfo& f : dir.entryInfoList({QStringLiteral("background-*.png")}, QDir::Files))
        if (f.absoluteFilePath() != QFileInfo(keep).absoluteFilePath()) QFile::remove(f.absoluteFilePath());
    if (keep.isEmpty()) {
        QDir().rmdir(DesktopPicture::folder());
        QDir().rmdir(QFileInfo(DesktopPicture::folder()).absolutePath()); // ours alone, when empty
    }
}

struct Prepared {
    QString file;
    QString error; // in words, when the photo was prepared but its file not written
};

// Runs on a worker: the photo prepared for `pixels` in a file of its own.
Prepared prepare(const QUrl& location, QSize pixels) {
    const QString file = fileFor(location, pixels);
    if (QFileInfo::exists(file)) return {file, {}};
    const auto surface = WallpaperStore::surface(location, QSizeF(pixels));
    if (!surface) return {};
    if (!QDir().mkpath(DesktopPicture::folder()))
        return {{}, QStringLiteral("cannot create the folder %1").arg(DesktopPicture::folder())};
    QSaveFile out(file);
    QString error;
    if (!out.open(QIODevice::WriteOnly)) {
        error = out.errorString();
    } else {
        QImageWriter writer(&out, "PNG");
        const bool written = writer.write(*surface);
        if (out.error() != QFileDevice::NoError) error = out.errorString();
        else if (!written) error = writer.errorString();
        else if (!out.commit()) error = out.errorString();
    }
    if (error.isEmpty()) return {file, {}};
    out.cancelWriting();
    QDir().rmdir(DesktopPicture::folder());
    return {{}, QStringLiteral("cannot write %1: %2").arg(file, error)};
}

} // namespace

DesktopPicture::DesktopPicture(Settings& settings)
    : keeper_({[] { return QString::fromUtf8(readWhole(storePath())); },
               [](const QString& v) { return writeDurably(storePath(), v.toUtf8()); }},
              [](const QString& kind) { return makeBackground(kind); }),
      context_(new QObject) {
    // Kept in our settings before the saved background had a file of its own.
    const QString old = settings.savedDesktopBackground();
    if (!old.isEmpty() && readWhole(storePath()).isEmpty() && writeDurably(storePath(), old.toUtf8()).isEmpty())
        settings.setSavedDesktopBackground(QString());
    thread_.setObjectName(QStringLiteral("desktop background"));
    context_->moveToThread(&thread_);
    thread_.start();
}

DesktopPicture::~DesktopPicture() {
    onDesktopThread([] { QThread::currentThread()->quit(); });
    if (thread_.wait(QDeadlineTimer(endWaitMs))) {
        delete context_;
        return;
    }
    say(QStringLiteral("the desktop does not answer; its background is put back at the next start"));
    // Still in a call on the desktop: leaving it to end with the process is safer than
    // waiting on for ever.
    std::fflush(stderr);
    std::_Exit(0);
}

QString DesktopPicture::folder() { return ourPictureFolder(); }

QString DesktopPicture::storePath() {
    return QFileInfo(Settings::userStorePath()).absolutePath() + QStringLiteral("/desktop-background.json");
}

QString DesktopPicture::drawingDesktop() { return drawingNow(); }

QString DesktopPicture::drawingNow() {
    const auto d = drawn();
    return d ? d->kind : QString();
}

bool DesktopPicture::available() { return !drawingNow().isEmpty(); }

void DesktopPicture::onDesktopThread(std::function<void()> job) {
    QMetaObject::invokeMethod(context_, std::move(job), Qt::QueuedConnection);
}

QStringList DesktopPicture::kindsHere() const {
    QStringList kinds = shownKinds_;
    const QString now = drawingNow();
    const QString session = desktopKind(DesktopWindow{}, qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
    for (const QString& k : {now, session})
        if (!k.isEmpty() && !kinds.contains(k)) kinds << k;
    return kinds;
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
        Prepared p = prepare(location, pixels);
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        QMetaObject::invokeMethod(
            app,
            [token, life, self, p = std::move(p)] {
                // Dies on the main thread only, so a live handle means a live object.
                if (life.expired()) return;
                self->prepared(token, p.file, p.error);
            },
            Qt::QueuedConnection);
    });
}

void DesktopPicture::prepared(std::int64_t token, const QString& file, const QString& error) {
    if (token != token_) return;
    if (file.isEmpty()) {
        // A photo that cannot be prepared is not shown, as on our own window; one whose
        // file cannot be written can still be shown there.
        if (error.isEmpty()) return;
        if (!toldUnkept_) {
            say(error + QStringLiteral("; the wallpaper is shown in a window of ours instead"));
            if (onUnkept) onUnkept(true, error);
        }
        toldUnkept_ = true;
        wanted_.reset();
        if (onRefused) onRefused(false);
        return;
    }
    const auto d = drawn();
    if (!d) {
        wanted_.reset();
        if (onRefused) onRefused(true);
        return;
    }
    if (!shownKinds_.contains(d->kind)) shownKinds_ << d->kind;
    onDesktopThread([this, kind = d->kind, window = d->window, file, token] {
        // Removed meanwhile by a putting back that waited on the desktop: prepared anew.
        const auto desktop = QFileInfo::exists(file) ? makeBackground(kind, &window) : nullptr;
        const auto shown = desktop ? keeper_.show(*desktop, file) : BackgroundKeeper::Shown::unread;
        if (shown == BackgroundKeeper::Shown::shown) removeFiles(file);
        QMetaObject::invokeMethod(
            this,
            [this, shown, token, why = keeper_.unstoredWhy()] {
                if (shown == BackgroundKeeper::Shown::unstored && !toldUnkept_) {
                    toldUnkept_ = true;
                    if (onUnkept) onUnkept(false, why);
                }
                if (shown == BackgroundKeeper::Shown::shown || token != token_) return;
                wanted_.reset();
                if (onRefused) onRefused(shown == BackgroundKeeper::Shown::unread);
            },
            Qt::QueuedConnection);
    });
}

void DesktopPicture::restore() {
    ++token_;
    wanted_.reset();
    onDesktopThread([this, kinds = kindsHere()] {
        if (keeper_.restore(kinds)) removeFiles({});
    });
}

} // namespace snihoviia
