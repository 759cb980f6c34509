#pragma once

#include "Texture.h"

#include <QPointF>
#include <QSizeF>

#include <vector>

namespace snihoviia {

// A timed change of a node's alpha, advanced with the frame time.
struct FadeAction {
    double target = 0;   // alpha at the end
    double duration = 0; // seconds
    double elapsed = 0;
    double from = -1; // alpha when the fade first ran; -1 until then
};

// A node of the retained sprite tree. Scene coordinates: points, origin at the
// bottom-left, y upwards. A node does not own its children: whoever made a child
// owns it, and a node leaves its parent when destroyed.
class Node {
public:
    Node() = default;
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // Moves `child` here from any parent it had; refuses this node and its ancestors,
    // which would make the tree a loop.
    void addChild(Node* child);
    void removeFromParent();
    Node* parent() const { return parent_; }
    const std::vector<Node*>& children() const { return children_; }

    double zPosition = 0;
    bool hidden = false;
    double alpha = 1;
    QPointF position;

    // Fades run until they end; runAction adds to those running.
    void fadeOut(double duration) { runAction({0.0, duration}); }
    void fadeIn(double duration) { runAction({1.0, duration}); }
    void runAction(FadeAction a);
    void removeAllActions();
    bool hasActions() const { return !actions_.empty(); }
    // Whether this node or any node below it is running a fade.
    bool subtreeHasActions() const { return actionsBelow_ > 0; }

    // Advances the fades of this node and of every node below it by dt seconds.
    void advanceActions(double dt);

    // Children in drawing order: by z-position, insertion order among equals.
    std::vector<const Node*> drawOrder() const;

private:
    Node* parent_ = nullptr;
    std::vector<Node*> children_;
    std::vector<FadeAction> actions_;
    int actionsBelow_ = 0; // running fades in this subtree, so idle branches are skipped
    void countActions(int delta);
};

// A node that shows a texture stretched to its size, its anchor point (fractions
// of the size) placed at its position, rotated about that point.
class Sprite : public Node {
public:
    TexturePtr texture;
    QSizeF size;
    QPointF anchorPoint{0.5, 0.5};
    double zRotation = 0; // radians, counter-clockwise
};

} // namespace snihoviia
