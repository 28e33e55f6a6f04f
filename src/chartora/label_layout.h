#pragma once
// Moves point labels apart so that no two of them overlap, in page millimetres.

#include <vector>

namespace kalvora::chartora {

struct Box {
  double x0, y0, x1, y1;  // left, bottom, right, top
  bool overlaps(const Box& other) const {
    return x0 < other.x1 && other.x0 < x1 && y0 < other.y1 && other.y0 < y1;
  }
};

struct Label {
  double x, y;           // preferred lower-left corner
  double width, height;
};

// Lower-left corners for every label, inside `area` where room allows: a repulsion pass
// spreads crowded labels (and pushes them off the fixed `obstacles`), then any label still
// touching another is moved to the nearest free spot on a spiral around where it wanted to
// be. Labels never overlap each other in the result; they avoid obstacles where they can.
std::vector<Box> place_labels(const std::vector<Label>& labels, const std::vector<Box>& obstacles,
                              const Box& area);

}  // namespace kalvora::chartora
