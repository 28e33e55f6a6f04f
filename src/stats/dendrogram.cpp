// Reading a linkage as scipy's dendrogram functions do: every walk is scipy's iterative
// pre-order walk from the root (left child first), so numbering follows its visiting order.
#include <limits>
#include <stdexcept>
#include <vector>

#include "stats/linkage.h"

namespace kalvora::stats {

namespace {

// Walks the tree from the root. `enter(node)` is called on each arrival at an inner node
// (first arrival and each return from a child); `leave(node)` once both children are done.
// Returns whether the walk ran to its end (`enter` returning false stops it).
template <class Enter, class Leave>
bool walk(const Linkage& z, Enter enter, Leave leave) {
  const auto n = static_cast<std::int64_t>(z.size()) + 1;
  std::vector<char> visited(static_cast<std::size_t>(2 * n - 1), 0);
  std::vector<std::int64_t> stack{2 * n - 2};
  while (!stack.empty()) {
    const std::int64_t root = stack.back() - n;
    const Merge& m = z[static_cast<std::size_t>(root)];
    if (!enter(root)) return false;
    bool descended = false;
    for (const std::int64_t child : {m.left, m.right}) {
      if (child >= n && !visited[child]) {
        visited[child] = 1;
        stack.push_back(child);
        descended = true;
        break;
      }
    }
    if (descended) continue;
    leave(root);
    stack.pop_back();
  }
  return true;
}

// The largest merge height within each inner node's subtree.
std::vector<double> max_heights(const Linkage& z) {
  const auto n = static_cast<std::int64_t>(z.size()) + 1;
  std::vector<double> highest(z.size());
  walk(z, [](std::int64_t) { return true; },
       [&](std::int64_t root) {
         const Merge& m = z[root];
         double h = m.height;
         if (m.left >= n && highest[m.left - n] > h) h = highest[m.left - n];
         if (m.right >= n && highest[m.right - n] > h) h = highest[m.right - n];
         highest[root] = h;
       });
  return highest;
}

// How many flat clusters cutting at `threshold` gives, stopping once past `limit`.
std::int64_t clusters_at(const Linkage& z, const std::vector<double>& highest, double threshold, std::int64_t limit) {
  const auto n = static_cast<std::int64_t>(z.size()) + 1;
  std::int64_t count = 0;
  std::vector<char> counted(static_cast<std::size_t>(2 * n - 1), 0);
  std::vector<std::int64_t> stack{2 * n - 2};
  while (!stack.empty() && count <= limit) {
    const std::int64_t root = stack.back() - n;
    const Merge& m = z[root];
    if (highest[root] <= threshold) {  // this subtree is one cluster
      ++count;
      counted[m.left] = counted[m.right] = 1;
      stack.pop_back();
      continue;
    }
    bool descended = false;
    for (const std::int64_t child : {m.left, m.right}) {
      if (counted[child]) continue;
      counted[child] = 1;
      if (child >= n) {
        stack.push_back(child);
        descended = true;
        break;
      }
      ++count;  // an observation on its own
      if (count > limit) return count;
    }
    if (!descended) stack.pop_back();
  }
  return count;
}

}  // namespace

std::vector<std::int64_t> leaves_list(const Linkage& z) {
  const auto n = static_cast<std::int64_t>(z.size()) + 1;
  if (z.empty()) return {0};
  std::vector<std::int64_t> leaves;
  leaves.reserve(static_cast<std::size_t>(n));
  std::vector<char> listed(static_cast<std::size_t>(n), 0);
  walk(z,
       [&](std::int64_t root) {
         // The left leaf is listed on first arrival, the right one once the left side is done.
         const Merge& m = z[root];
         if (m.left < n && !listed[m.left]) {
           listed[m.left] = 1;
           leaves.push_back(m.left);
         }
         return true;
       },
       [&](std::int64_t root) {
         const Merge& m = z[root];
         if (m.right < n && !listed[m.right]) {
           listed[m.right] = 1;
           leaves.push_back(m.right);
         }
       });
  return leaves;
}

std::vector<std::int64_t> fcluster_maxclust(const Linkage& z, std::int64_t max_clusters) {
  if (max_clusters < 1) throw std::invalid_argument("fcluster: the number of clusters must be at least 1");
  const auto n = static_cast<std::int64_t>(z.size()) + 1;
  if (z.empty()) return {1};
  const std::vector<double> highest = max_heights(z);
  // scipy's bisection over the nodes' heights for the lowest cut giving at most max_clusters.
  std::int64_t lower = 0, upper = n - 1;
  while (upper - lower > 1) {
    const std::int64_t i = (lower + upper) >> 1;
    if (clusters_at(z, highest, highest[i], max_clusters) > max_clusters)
      lower = i;
    else
      upper = i;
  }
  // With two observations scipy's bisection never runs and reads past its array; the cut
  // then keeps them apart whenever two clusters are allowed.
  const double cutoff = upper < n - 1 ? highest[static_cast<std::size_t>(upper)]
                        : max_clusters >= 2 ? -std::numeric_limits<double>::infinity()
                                            : highest.back();
  // Labels in walking order: a cluster is numbered on arrival at its top node; observations
  // outside every cluster are numbered when their parent is left.
  std::vector<std::int64_t> labels(static_cast<std::size_t>(n), 0);
  std::int64_t count = 0, leader = -1;
  walk(z,
       [&](std::int64_t root) {
         if (leader == -1 && highest[root] <= cutoff) {
           leader = root;
           ++count;
         }
         return true;
       },
       [&](std::int64_t root) {
         const Merge& m = z[root];
         for (const std::int64_t child : {m.left, m.right}) {
           if (child >= n) continue;
           if (leader == -1) ++count;
           labels[child] = count;
         }
         if (leader == root) leader = -1;
       });
  return labels;
}

}  // namespace kalvora::stats
