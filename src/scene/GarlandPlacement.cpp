#include "SnowScene.h"

#include "garland/GarlandArt.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <memory>
#include <utility>

namespace snihoviia {

namespace {

int64_t orphans = 0; // main thread only

} // namespace

int64_t SnowScene::orphanedGarlands() { return orphans; }

void SnowScene::placeGarland(Surface& s) {
    if (placer_) {
        placer_->placeGarland(*this, s);
        return;
    }
    const bool lights = settings_.garlands();
    const bool fir = settings_.fir();
    s.lights.removeAllActions();
    if (!lights && !fir) {
        s.garlandCut = false;
        s.lights.hidden = true;
        return;
    }
    // Ledges beyond 4000 points are drawn at one pixel per point to bound the image.
    const double width = s.x1 - s.x0;
    const double scale = width * 2 > 8000 ? 1 : 2;
    GarlandRequest req{life_, s.life, s.key, width, ++s.garlandToken, s.garlandSig};
    ++pendingDraws;
    if (!QCoreApplication::instance()) {
        // No event loop to hand a result back to (a bare headless run): draw here.
        garlandDrawn(req, GarlandArt::image(width, s.garlandRuns, s.key, lights, fir, scale));
        return;
    }
    // The job gets copies of all it reads; the scene and ledge are held only weakly.
    QThreadPool::globalInstance()->start(
        [req = std::move(req), runs = s.garlandRuns, lights, fir, scale, self = this]() {
            auto image = GarlandArt::image(req.width, runs, req.key, lights, fir, scale);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [req, image = std::move(image), self]() mutable {
                    // Scenes die on the main thread only, so a live token means a live scene.
                    if (req.scene.expired()) {
                        ++orphans;
                        return;
                    }
                    self->garlandDrawn(req, std::move(image));
                },
                Qt::QueuedConnection);
        });
}

void SnowScene::garlandDrawn(const GarlandRequest& req, std::optional<QImage> image) {
    --pendingDraws;
    const auto ledgeLife = req.ledge.lock();
    auto it = surfById.find(req.key);
    if (!ledgeLife || it == surfById.end() || it->second->life != ledgeLife) return;
    Surface& s = *it->second;
    if (s.garlandToken != req.token || s.garlandSig != req.sig || s.garlandDue != 0) return;
    if (!image) {
        s.garlandCut = false;
        s.lights.hidden = true;
        return;
    }
    // One hidden as a window came in front comes back as it was, unfaded.
    const bool cut = std::exchange(s.garlandCut, false);
    const bool fullyShown = (cut || !s.lights.hidden) && s.lights.alpha > 0.95;
    if (cut) s.lights.hidden = false;
    s.lights.texture = Texture::make(std::move(*image));
    s.lights.size = QSizeF(req.width, GarlandArt::height);
    s.lights.anchorPoint = QPointF(0, GarlandArt::edgeFraction);
    s.lights.position = QPointF(s.x0, H - s.y);
    if (!fullyShown) {
        s.lights.alpha = 0;
        s.lights.hidden = false;
        s.lights.fadeIn(0.3);
    }
}

} // namespace snihoviia
