#pragma once

#include "Node.h"

namespace snihoviia {

class SpriteView;

// The root of a sprite tree shown by a view. Subclasses get the frame callback.
class SpriteScene : public Node {
public:
    explicit SpriteScene(QSizeF size) : size_(size) {}
    ~SpriteScene() override;

    QSizeF size() const { return size_; }
    // Changes the size and tells the subclass (didChangeSize), as a view's resize does.
    void setSize(QSizeF size);
    SpriteView* view() const { return view_; }

    // Called by the view.
    virtual void didMove(SpriteView* view) { view_ = view; }
    virtual void willMove() { view_ = nullptr; }
    virtual void didChangeSize(QSizeF oldSize) { (void)oldSize; }
    // Once per displayed frame; `now` is seconds on the monotonic clock.
    virtual void update(double now) { (void)now; }

private:
    QSizeF size_;
    SpriteView* view_ = nullptr;
};

} // namespace snihoviia
