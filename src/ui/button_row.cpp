// A screen's row of buttons; see button_row.h.
#include "ui/button_row.h"

#include <algorithm>
#include <utility>

namespace brasken {

namespace ui {

namespace {

constexpr double leftEdge = 36, rightEdge = 864, gap = 12, rowGap = 8;

double widthOf(Painter& p, const RowButton& b) {
  double w = b.least;
  if (b.labels.empty()) return std::max(w, p.buttonWidth({b.label}, b.h, b.role, b.least));
  for (const std::string& l : b.labels) w = std::max(w, p.buttonWidth({l}, b.h, b.role, b.least));
  return w;
}

}  // namespace

ButtonRow::ButtonRow(Painter& p, std::vector<RowButton> starts, std::vector<RowButton> ends)
    : p_(p) {
  std::vector<double> sw, ew;
  double total = 0;
  for (const RowButton& b : starts) total += sw.emplace_back(widthOf(p, b));
  for (const RowButton& b : ends) total += ew.emplace_back(widthOf(p, b));
  size_t n = starts.size() + ends.size();
  double top = 1e9, bottom = 0;
  for (const auto* group : {&starts, &ends})
    for (const RowButton& b : *group)
      top = std::min(top, b.y), bottom = std::max(bottom, b.y + b.h);
  top_ = n == 0 ? bottom : top;
  const double room = rightEdge - leftEdge;

  std::vector<Placed> s, e;
  if (total + gap * static_cast<double>(n > 0 ? n - 1 : 0) <= room) {
    double x = leftEdge;
    for (size_t i = 0; i < starts.size(); i++) {
      s.push_back({starts[i], x, starts[i].y, sw[i]});
      x += sw[i] + gap;
    }
    x = rightEdge;
    for (size_t i = ends.size(); i-- > 0;) {
      x -= ew[i];
      e.push_back({ends[i], x, ends[i].y, ew[i]});
      x -= gap;
    }
    std::reverse(e.begin(), e.end());
  } else {
    // Stacked, from the bottom up: the ends' row, then the starts'. A group that does not fit
    // one row gives each of its buttons a row, the first one highest; a button that no row
    // holds keeps the row's width (its label is cut, as a last resort).
    double rowBottom = bottom;
    auto stack = [&](const std::vector<RowButton>& group, const std::vector<double>& widths,
                     bool fromRight, std::vector<Placed>& out) {
      if (group.empty()) return;
      double sum = 0;
      for (double w : widths) sum += std::min(w, room);
      auto row = [&](size_t from, size_t to) {
        double h = 0;
        for (size_t i = from; i < to; i++) h = std::max(h, group[i].h);
        double y = rowBottom - h;
        std::vector<Placed> r;
        double x = fromRight ? rightEdge : leftEdge;
        for (size_t k = 0; k < to - from; k++) {
          size_t i = fromRight ? to - 1 - k : from + k;
          double w = std::min(widths[i], room);
          if (fromRight) x -= w;
          r.push_back({group[i], x, y + (h - group[i].h) / 2, w});
          x = fromRight ? x - gap : x + w + gap;
        }
        if (fromRight) std::reverse(r.begin(), r.end());
        // Rows are made bottom up; the group keeps its order top to bottom.
        out.insert(out.begin(), r.begin(), r.end());
        rowBottom = y - rowGap;
        top_ = y;
      };
      if (sum + gap * static_cast<double>(group.size() - 1) <= room) {
        row(0, group.size());
      } else {
        for (size_t i = group.size(); i-- > 0;) row(i, i + 1);
      }
    };
    stack(ends, ew, true, e);
    stack(starts, sw, false, s);
  }
  placed_ = std::move(s);
  placed_.insert(placed_.end(), e.begin(), e.end());
}

void ButtonRow::draw() {
  for (const Placed& b : placed_)
    p_.button(b.x, b.y, b.w, b.b.h, b.b.label, b.b.role, b.b.on, b.b.fn, b.b.told);
}

}  // namespace ui

}  // namespace brasken
