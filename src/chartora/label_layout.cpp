/*
 * Places labels so that none overlap. `place_labels` first clamps each preferred box into the
 * area. `repel` then runs rounds that push overlapping pairs apart, each label moving half, and
 * push labels off obstacles. Finally a greedy pass in input order keeps each box that touches no
 * earlier kept box. A box that does touch one is moved by `free_spot` to a spiral position clear
 * of all kept boxes. The result is index-aligned with the input labels.
 */
#include "chartora/label_layout.h"

#include <algorithm>
#include <cmath>

namespace kalvora::chartora {

namespace {

// The label's x and y give the lower-left corner.
Box box_at(const Label& label, double x, double y) {
  return {x, y, x + label.width, y + label.height};
}

// Shift that separates `a` from `b` along the axis needing the smaller move.
std::pair<double, double> separation(const Box& a, const Box& b) {
  const double push_right = b.x1 - a.x0;
  const double push_left = a.x1 - b.x0;
  const double push_up = b.y1 - a.y0;
  const double push_down = a.y1 - b.y0;
  const double dx = push_right < push_left ? push_right : -push_left;
  const double dy = push_up < push_down ? push_up : -push_down;
  if (std::abs(dx) < std::abs(dy)) return {dx, 0};
  return {0, dy};
}

// On an axis where the box is larger than the area, the box is left where it is.
Box clamp_into(Box box, const Box& area) {
  const double w = box.x1 - box.x0;
  const double h = box.y1 - box.y0;
  if (w <= area.x1 - area.x0) {
    const double x = std::clamp(box.x0, area.x0, area.x1 - w);
    box = {x, box.y0, x + w, box.y1};
  }
  if (h <= area.y1 - area.y0) {
    const double y = std::clamp(box.y0, area.y0, area.y1 - h);
    box = {box.x0, y, box.x1, y + h};
  }
  return box;
}

Box moved(const Box& box, double dx, double dy) {
  return {box.x0 + dx, box.y0 + dy, box.x1 + dx, box.y1 + dy};
}

// Runs at most 200 rounds and stops early after a round that moves nothing. Obstacles do not move,
// so the label takes the whole shift. Clamping can push a box back into overlap, which the greedy
// pass afterwards resolves.
void repel(std::vector<Box>& boxes, const std::vector<Box>& obstacles, const Box& area) {
  constexpr int rounds = 200;
  for (int round = 0; round < rounds; ++round) {
    bool moved_any = false;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      for (std::size_t j = i + 1; j < boxes.size(); ++j) {
        if (!boxes[i].overlaps(boxes[j])) continue;
        auto [dx, dy] = separation(boxes[i], boxes[j]);
        // Identical boxes give no direction: send the later one down.
        if (dx == 0 && dy == 0) dy = boxes[j].y1 - boxes[j].y0;
        boxes[i] = clamp_into(moved(boxes[i], dx / 2, dy / 2), area);
        boxes[j] = clamp_into(moved(boxes[j], -dx / 2, -dy / 2), area);
        moved_any = true;
      }
      for (const auto& obstacle : obstacles) {
        if (!boxes[i].overlaps(obstacle)) continue;
        const auto [dx, dy] = separation(boxes[i], obstacle);
        boxes[i] = clamp_into(moved(boxes[i], dx, dy), area);
        moved_any = true;
      }
    }
    if (!moved_any) break;
  }
}

// Passing an index past the end, as the callers do with settled.size(), checks against every box.
bool free_of(const Box& box, const std::vector<Box>& others, std::size_t self) {
  for (std::size_t k = 0; k < others.size(); ++k) {
    if (k != self && box.overlaps(others[k])) return false;
  }
  return true;
}

bool clear_of(const Box& box, const std::vector<Box>& obstacles) {
  return std::none_of(obstacles.begin(), obstacles.end(),
                      [&](const Box& o) { return box.overlaps(o); });
}

// The nearest spot on a spiral around `want` that touches no settled label, preferring spots
// inside the area and off the obstacles; the spiral keeps growing until one is found.
Box free_spot(const Label& label, const std::vector<Box>& settled, const std::vector<Box>& obstacles,
              const Box& area) {
  // The step is at least 0.25 mm. The radius grows as sqrt(k), so k = 4 lies at twice the step and
  // the tries spread evenly over the area.
  const double step = std::max(0.25, label.height / 4);
  Box fallback{};
  bool have_fallback = false;
  for (int k = 0;; ++k) {
    const double radius = step * std::sqrt(static_cast<double>(k));
    const double angle = k * 2.399963229728653;  // golden angle: even coverage
    Box box = box_at(label, label.x + radius * std::cos(angle), label.y + radius * std::sin(angle));
    const bool inside = box.x0 >= area.x0 && box.x1 <= area.x1 && box.y0 >= area.y0 && box.y1 <= area.y1;
    // A spot touching a settled label is never taken, even as a fallback. This is what keeps
    // labels apart in the result.
    if (!free_of(box, settled, settled.size())) continue;
    if (inside && clear_of(box, obstacles)) return box;
    if (!have_fallback) {
      fallback = box;
      have_fallback = true;
    }
    // After 20000 tries, the first spot free of settled labels is returned, even if it lies
    // outside the area or on an obstacle.
    if (have_fallback && k > 20000) return fallback;
  }
}

}  // namespace

std::vector<Box> place_labels(const std::vector<Label>& labels, const std::vector<Box>& obstacles,
                              const Box& area) {
  std::vector<Box> boxes;
  boxes.reserve(labels.size());
  for (const auto& label : labels) boxes.push_back(clamp_into(box_at(label, label.x, label.y), area));
  repel(boxes, obstacles, area);

  std::vector<Box> settled;
  settled.reserve(boxes.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (free_of(boxes[i], settled, settled.size())) {
      settled.push_back(boxes[i]);
    } else {
      // The spiral is centred on the position after repulsion, not on the label's original wish.
      const Label from_here{boxes[i].x0, boxes[i].y0, labels[i].width, labels[i].height};
      settled.push_back(free_spot(from_here, settled, obstacles, area));
    }
  }
  return settled;
}

}  // namespace kalvora::chartora
