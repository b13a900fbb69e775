// A screen's row of buttons along its bottom: the ones that start it from the left edge, the
// ones that end it from the right, each as wide as its labels need, stacked into rows of their
// own where a language runs too long for one.
#pragma once

#include <string>
#include <vector>

#include "ui/painter.h"

namespace brasken {

namespace ui {

struct RowButton {
  std::string label;
  Role role = Role::plain;
  bool on = true;
  action fn;
  Told told = {};
  // Its place and size where the row fits: its top and height, and the least width the
  // layout gave it in English.
  double y = 518, h = 40, least = 160;
  // Every label it takes in turn (Show and Hide details), so that it keeps one width; its
  // label alone when empty.
  std::vector<std::string> labels = {};
};

// Where the starts and the ends fit between the edges (36 and 864) 12 apart, each sits at its
// own y; otherwise the ends take a row at the bottom and the starts one above it (each button a
// row of its own where a group alone does not fit), 8 apart, the bottom row as low as the
// row's lowest button. Laid out when made; drawn by draw(), after what the screen draws above
// it, so that the tree and the keyboard meet the screen top to bottom.
class ButtonRow {
 public:
  ButtonRow(Painter& p, std::vector<RowButton> starts, std::vector<RowButton> ends);
  // The top of the topmost row: what the screen draws above the buttons ends above it.
  double top() const { return top_; }
  void draw();

 private:
  struct Placed {
    RowButton b;
    double x, y, w;
  };
  Painter& p_;
  std::vector<Placed> placed_;  // starts first, then ends, each in its order
  double top_ = 0;
};

}  // namespace ui

}  // namespace brasken
