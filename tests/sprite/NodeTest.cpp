/*
 * Checks how nodes are linked into a tree and how fades run on them. A parent lists its children
 * by plain pointer and does not own them, so the nodes here mostly live on the stack, and the
 * destructor on either side has to undo the link. A fade is started on one node, but time reaches
 * it only through advanceActions, called in seconds on that node or on one above it. The tests
 * therefore start a fade, advance it and read alpha, asking hasActions about the node itself and
 * subtreeHasActions about the nodes below it as well.
 */
#include "sprite/Node.h"

#include <gtest/gtest.h>

#include <memory>

namespace snihoviia {
namespace {

// Copies the child pointers into a vector, so that a comparison checks which nodes are there and
// in what order.
std::vector<const Node*> kids(const Node& n) { return {n.children().begin(), n.children().end()}; }

// ---- Children --------------------------------------------------------------------

TEST(NodeTree, AddAndRemoveChildren) {
    Node root, a, b;
    root.addChild(&a);
    root.addChild(&b);
    EXPECT_EQ(kids(root), (std::vector<const Node*>{&a, &b}));
    EXPECT_EQ(a.parent(), &root);
    a.removeFromParent();
    EXPECT_EQ(a.parent(), nullptr);
    EXPECT_EQ(kids(root), (std::vector<const Node*>{&b}));
    a.removeFromParent(); // already detached: nothing happens
    EXPECT_EQ(kids(root).size(), 1u);
}

// A node has one parent at a time. If adding did not detach it first, it would stand in two lists
// and be visited through both.
TEST(NodeTree, AddingMovesAChildFromItsOldParent) {
    Node first, second, child;
    first.addChild(&child);
    second.addChild(&child);
    EXPECT_TRUE(first.children().empty());
    EXPECT_EQ(kids(second), (std::vector<const Node*>{&child}));
    EXPECT_EQ(child.parent(), &second);
}

// A loop would leave any walk down the tree without an end. A refused call must also change
// nothing: b stays the only child of a.
TEST(NodeTree, RefusesLoops) {
    Node a, b, c;
    a.addChild(&b);
    b.addChild(&c);
    a.addChild(nullptr);
    a.addChild(&a);
    c.addChild(&a); // a is above c
    EXPECT_EQ(a.parent(), nullptr);
    EXPECT_TRUE(c.children().empty());
    EXPECT_EQ(kids(a), (std::vector<const Node*>{&b}));
}

TEST(NodeTree, DestroyedChildLeavesItsParent) {
    Node root, keep;
    root.addChild(&keep);
    {
        // Destroyed at the end of the block while the parent lives on, so it must take itself off
        // the parent's list or leave a dangling pointer there.
        Node gone;
        root.addChild(&gone);
        ASSERT_EQ(root.children().size(), 2u);
    }
    EXPECT_EQ(kids(root), (std::vector<const Node*>{&keep}));
}

// The other direction: the parent goes first. Its child loses only the link upwards and keeps its
// own subtree.
TEST(NodeTree, DestroyedParentOrphansItsChildren) {
    Node child, grandChild;
    child.addChild(&grandChild);
    {
        Node parent;
        parent.addChild(&child);
    }
    EXPECT_EQ(child.parent(), nullptr);
    EXPECT_EQ(grandChild.parent(), &child);
    Node other;
    other.addChild(&child); // a dangling parent pointer would crash here under ASan
    EXPECT_EQ(child.parent(), &other);
}

// Equal z must keep the order of adding, so midA at 5 comes before midB at 5, although high was
// added before both.
TEST(NodeTree, DrawOrderIsByZThenInsertion) {
    Node root, low, midA, high, midB;
    low.zPosition = -1;
    midA.zPosition = 5;
    midB.zPosition = 5;
    high.zPosition = 10;
    root.addChild(&high);
    root.addChild(&midA);
    root.addChild(&low);
    root.addChild(&midB);
    EXPECT_EQ(root.drawOrder(), (std::vector<const Node*>{&low, &midA, &midB, &high}));
    EXPECT_EQ(kids(root), (std::vector<const Node*>{&high, &midA, &low, &midB}))
        << "drawing order must not reorder the children themselves";
}

// ---- Fades -----------------------------------------------------------------------

TEST(NodeFade, ChangesAlphaSteadilyUntilItEnds) {
    Node n;
    n.fadeOut(1.0);
    EXPECT_TRUE(n.hasActions());
    double prev = n.alpha;
    for (int i = 1; i <= 4; ++i) {
        n.advanceActions(0.2);
        EXPECT_NEAR(n.alpha, 1.0 - 0.2 * i, 1e-12);
        EXPECT_NEAR(prev - n.alpha, 0.2, 1e-12);
        prev = n.alpha;
        EXPECT_TRUE(n.hasActions()) << "still running after " << 0.2 * i << " s";
    }
    // The four steps made 0.8 s, so this reaches 0.999 s and the fade still runs. The next 0.002 s
    // pass the end, where alpha must stop at exactly 0 and not go on to -0.001.
    n.advanceActions(0.199);
    EXPECT_TRUE(n.hasActions());
    n.advanceActions(0.002);
    EXPECT_FALSE(n.hasActions());
    EXPECT_EQ(n.alpha, 0.0);
    n.advanceActions(1.0);
    EXPECT_EQ(n.alpha, 0.0);
}

TEST(NodeFade, StartsFromTheAlphaWhenItFirstRuns) {
    Node n;
    n.alpha = 0.9;
    n.fadeIn(0.5);
    n.alpha = 0.2; // changed before the first frame: the fade starts here
    // Half of the 0.5 s covers half of the way from 0.2 to 1, which gives 0.6. Starting from the
    // 0.9 set before fadeIn would give 0.95.
    n.advanceActions(0.25);
    EXPECT_NEAR(n.alpha, 0.6, 1e-12);
    n.advanceActions(0.25);
    EXPECT_EQ(n.alpha, 1.0);
    EXPECT_FALSE(n.hasActions());
}

// Even with no duration the fade waits for an advance, and an advance of 0 s is enough to finish
// it.
TEST(NodeFade, ZeroDurationEndsOnTheNextFrame) {
    Node n;
    n.fadeOut(0);
    EXPECT_TRUE(n.hasActions());
    n.advanceActions(0);
    EXPECT_EQ(n.alpha, 0.0);
    EXPECT_FALSE(n.hasActions());
}

TEST(NodeFade, RemoveAllActionsStopsItWhereItIs) {
    Node root, n;
    root.addChild(&n);
    n.fadeOut(1.0);
    root.advanceActions(0.3);
    EXPECT_TRUE(root.subtreeHasActions());
    n.removeAllActions();
    EXPECT_FALSE(n.hasActions());
    EXPECT_FALSE(root.subtreeHasActions());
    root.advanceActions(0.3);
    EXPECT_NEAR(n.alpha, 0.7, 1e-12);
    // A fade out started over a half-finished fade in goes on from where that stopped.
    n.fadeIn(1.0);
    // The full second is spent on the 0.3 that is left, so 0.1 s adds 0.03 to 0.7. The fade out
    // below likewise takes its whole 0.08 s from 0.73, and is at 0.365 halfway.
    root.advanceActions(0.1);
    EXPECT_NEAR(n.alpha, 0.73, 1e-12);
    n.removeAllActions();
    n.fadeOut(0.08);
    root.advanceActions(0.04);
    EXPECT_NEAR(n.alpha, 0.365, 1e-12);
    root.advanceActions(0.04);
    EXPECT_NEAR(n.alpha, 0.0, 1e-12);
    EXPECT_FALSE(root.subtreeHasActions());
}

// Hiding a node does not pause the fades below it: half of the 0.5 s brings the leaf to 0.5 under
// a hidden parent.
TEST(NodeFade, AdvancesTheWholeSubtreeHiddenOrNot) {
    Node root, mid, leaf, idle;
    root.addChild(&mid);
    mid.addChild(&leaf);
    root.addChild(&idle);
    mid.hidden = true;
    leaf.fadeOut(0.5);
    EXPECT_TRUE(root.subtreeHasActions());
    EXPECT_FALSE(idle.subtreeHasActions());
    root.advanceActions(0.25);
    EXPECT_NEAR(leaf.alpha, 0.5, 1e-12);
    root.advanceActions(0.25);
    EXPECT_FALSE(root.subtreeHasActions());
    EXPECT_FALSE(mid.subtreeHasActions());
}

TEST(NodeFade, RunningFadesFollowTheirNodeAcrossTheTree) {
    Node a, b;
    // Held by pointer so that it can be destroyed in mid-fade while both parents are still alive.
    auto leaf = std::make_unique<Node>();
    a.addChild(leaf.get());
    leaf->fadeOut(1.0);
    b.addChild(leaf.get());
    EXPECT_FALSE(a.subtreeHasActions());
    EXPECT_TRUE(b.subtreeHasActions());
    b.advanceActions(0.5);
    EXPECT_NEAR(leaf->alpha, 0.5, 1e-12);
    a.advanceActions(0.25); // no longer under a
    EXPECT_NEAR(leaf->alpha, 0.5, 1e-12);
    leaf.reset(); // destroyed mid-fade
    EXPECT_FALSE(b.subtreeHasActions());
    // Must not reach the destroyed leaf, whose fade was still unfinished.
    b.advanceActions(0.5);
}

} // namespace
} // namespace snihoviia
