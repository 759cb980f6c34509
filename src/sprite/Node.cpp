/*
 * Keeps the links of the sprite tree and runs its fades. Each node counts the running fades in its
 * whole subtree, so whatever adds, ends or moves fades must change the count of every ancestor as
 * well. advanceActions() depends on this: a count of zero makes it skip the branch.
 */
#include "Node.h"

#include <algorithm>

namespace snihoviia {

Node::~Node() {
    for (Node* c : children_) c->parent_ = nullptr;
    if (actionsBelow_ > 0 && parent_) parent_->countActions(-actionsBelow_);
    // Already taken off the ancestors above; zero keeps removeFromParent() from subtracting it
    // twice.
    actionsBelow_ = 0;
    removeFromParent();
}

void Node::addChild(Node* child) {
    if (!child) return;
    for (const Node* n = this; n; n = n->parent_)
        if (n == child) return;
    child->removeFromParent();
    child->parent_ = this;
    children_.push_back(child);
    if (child->actionsBelow_ > 0) countActions(child->actionsBelow_);
}

void Node::removeFromParent() {
    if (!parent_) return;
    Node* p = parent_;
    auto& list = p->children_;
    if (auto it = std::find(list.rbegin(), list.rend(), this); it != list.rend())
        list.erase(std::next(it).base());
    if (actionsBelow_ > 0) p->countActions(-actionsBelow_);
    parent_ = nullptr;
}

void Node::countActions(int delta) {
    for (Node* n = this; n; n = n->parent_) n->actionsBelow_ += delta;
}

void Node::runAction(FadeAction a) {
    actions_.push_back(a);
    countActions(1);
}

void Node::removeAllActions() {
    if (actions_.empty()) return;
    countActions(-static_cast<int>(actions_.size()));
    actions_.clear();
}

void Node::advanceActions(double dt) {
    if (actionsBelow_ == 0) return;
    if (!actions_.empty()) {
        const int before = static_cast<int>(actions_.size());
        for (auto& a : actions_) {
            // Taken at the first advance, so a fade starts from the alpha of that moment.
            if (a.from < 0) a.from = alpha;
            a.elapsed += dt;
            const double f = a.duration > 0 ? std::min(1.0, a.elapsed / a.duration) : 1.0;
            // Fades running together each write alpha, so the one added last decides the frame's
            // value.
            alpha = a.from + (a.target - a.from) * f;
        }
        std::erase_if(actions_, [](const FadeAction& a) { return a.elapsed >= a.duration; });
        const int ended = before - static_cast<int>(actions_.size());
        if (ended) countActions(-ended);
    }
    for (Node* c : children_) c->advanceActions(dt);
}

std::vector<const Node*> Node::drawOrder() const {
    std::vector<const Node*> order(children_.begin(), children_.end());
    std::stable_sort(order.begin(), order.end(),
                     [](const Node* a, const Node* b) { return a->zPosition < b->zPosition; });
    return order;
}

} // namespace snihoviia
