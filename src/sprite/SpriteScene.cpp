#include "SpriteScene.h"

#include "SpriteView.h"

namespace snihoviia {

SpriteScene::~SpriteScene() {
    // A view must not keep showing a scene that is gone.
    if (view_) view_->sceneDestroyed(this);
}

void SpriteScene::setSize(QSizeF size) {
    const QSizeF old = size_;
    size_ = size;
    didChangeSize(old);
}

} // namespace snihoviia
