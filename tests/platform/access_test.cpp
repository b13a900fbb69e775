// The accessibility tree from frame to frame: ids that follow a node while its text changes,
// and the changes that the system's bridge turns into events.
#include "platform/access.h"
#include "access_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace brasken {

namespace access {

TEST(AccessTree, IdsFollowKindAndKeyNotTextOrPlace) {
  Tree t;
  Tree::Diff first = t.update(
      {node(Kind::heading, "36,120", "Building your brasken"),
       node(Kind::text, "36,222", "1 s so far."), node(Kind::button, "details", "Show details")},
      1);
  EXPECT_EQ(first.came.size(), 3u);
  uint64_t clock = t.nodes()[1].id, details = t.nodes()[2].id;

  // The clock moves on and the button's label turns; a progress bar comes before them.
  std::vector<Node> next = {node(Kind::heading, "36,120", "Building your brasken"),
                            node(Kind::progressBar, "progress", "Progress"),
                            node(Kind::text, "36,222", "2 s so far."),
                            node(Kind::button, "details", "Hide details")};
  next[3].states = focused;
  Tree::Diff d = t.update(next, 1);
  EXPECT_TRUE(d.gone.empty());
  ASSERT_EQ(d.came, std::vector<size_t>{1});
  ASSERT_EQ(d.changed.size(), 2u);
  EXPECT_EQ(t.nodes()[d.changed[0].at].id, clock);
  EXPECT_EQ(d.changed[0].fields, Tree::nameField);
  EXPECT_EQ(t.nodes()[d.changed[1].at].id, details);
  EXPECT_EQ(d.changed[1].fields, Tree::nameField | Tree::statesField);
  EXPECT_EQ(d.changed[1].statesWere, 0u);
  EXPECT_EQ(d.regrouped, std::vector<int>{-1});
  EXPECT_EQ(t.find(details), 3);

  // Another screen is another tree, even where its layout puts a text at the same place.
  Tree::Diff other = t.update({node(Kind::text, "36,222", "2 s so far.")}, 2);
  EXPECT_EQ(other.gone.size(), 4u);
  EXPECT_EQ(other.came.size(), 1u);
  EXPECT_EQ(t.find(clock), -1);
}

TEST(AccessTree, EqualNodesAreToldApartByOrderAndHoldersByIndex) {
  Tree t;
  (void)t.update({node(Kind::text, "a", "same"), node(Kind::text, "a", "same"),
                  node(Kind::list, "games", "2 games"), node(Kind::listItem, "x", "X", 2),
                  node(Kind::listItem, "y", "Y", 2)},
                 5);
  EXPECT_NE(t.nodes()[0].id, t.nodes()[1].id);
  EXPECT_EQ(t.children(-1), (std::vector<size_t>{0, 1, 2}));
  EXPECT_EQ(t.children(2), (std::vector<size_t>{3, 4}));
  uint64_t y = t.nodes()[4].id;

  // A search leaves one game: the list's children change, the window's do not.
  Tree::Diff d = t.update({node(Kind::text, "a", "same"), node(Kind::text, "a", "same"),
                           node(Kind::list, "games", "1 game"), node(Kind::listItem, "y", "Y", 2)},
                          5);
  ASSERT_EQ(d.gone.size(), 1u);
  EXPECT_EQ(d.gone[0].name, "X");
  EXPECT_EQ(d.regrouped, std::vector<int>{2});
  EXPECT_EQ(t.find(y), 3);
  // A holder must come before what it holds; a node that names a later one is the window's.
  (void)t.update({node(Kind::listItem, "z", "Z", 1), node(Kind::list, "games", "")}, 5);
  EXPECT_EQ(t.nodes()[0].parent, -1);
}

TEST(AccessTree, EachChangeIsNamedByItsField) {
  struct Case {
    void (*change)(Node&);
    uint32_t field;
  };
  const Case cases[] = {
      {[](Node& n) { n.description = "Compiling"; }, Tree::descriptionField},
      {[](Node& n) { n.box.x++; }, Tree::boxField},
      {[](Node& n) { n.value = 50; }, Tree::valueField},
      {[](Node& n) { n.valueText = "Step 2 of 3, 33%"; }, Tree::valueField},
      {[](Node& n) { n.text += "a new line\n"; }, Tree::textField},
      {[](Node& n) { n.hit = 3; }, 0},  // where its area is in the frame's list is no change
  };
  for (const Case& c : cases) {
    Tree t;
    Node n = node(Kind::progressBar, "progress", "Progress");
    (void)t.update({n}, 1);
    c.change(n);
    Tree::Diff d = t.update({n}, 1);
    if (c.field == 0) {
      EXPECT_FALSE(d.any());
      continue;
    }
    ASSERT_EQ(d.changed.size(), 1u) << c.field;
    EXPECT_EQ(d.changed[0].fields, c.field);
  }
}

}  // namespace access

}  // namespace brasken
