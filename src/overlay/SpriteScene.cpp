/*
 * Stores a scene's new size, then hands didChangeSize the old one.
 */
#include "SpriteScene.h"

namespace snihoviia {

void SpriteScene::setSize(QSizeF size) {
    const QSizeF old = size_;
    size_ = size;
    didChangeSize(old);
}

} // namespace snihoviia
