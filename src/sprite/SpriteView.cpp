#include "SpriteView.h"

#include "SpriteRenderer.h"
#include "SpriteScene.h"

#include <algorithm>

namespace snihoviia {

SpriteView::~SpriteView() {
    if (scene_) scene_->willMove();
}

void SpriteView::present(SpriteScene* scene) {
    if (scene_ == scene) return;
    if (scene_) scene_->willMove();
    scene_ = scene;
    lastStep_ = -1;
    if (scene_) scene_->didMove(this);
}

void SpriteView::step(double now) {
    if (paused_ || !scene_) return;
    scene_->update(now);
    // Fades advance with the same clamped step the snow uses, so a long pause does
    // not end them in one jump.
    const double dt = lastStep_ < 0 ? 0.0 : std::clamp(now - lastStep_, 0.0, 0.05);
    lastStep_ = now;
    if (scene_) scene_->advanceActions(dt);
}

QImage SpriteView::render(double pixelScale, QColor background) const {
    if (!scene_) return {};
    return renderScene(*scene_, pixelScale, background);
}

} // namespace snihoviia
