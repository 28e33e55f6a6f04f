/*
 * Builds a clinical table of groups × subjects_per_group rows for the survival benchmarks, one row
 * per subject and group with the groups interleaved (G0, G1, …, then G0 again). Each row draws an
 * exponential death day at rate 0.002 × (1 + 0.1·g), so group 0 gets 0.002 and group 9 gets
 * 0.0038, and a uniform censoring day from 1 to 1,500. Both are rounded up to whole days. A death
 * is observed when it comes no later than censoring.
 */
#pragma once
// A generated clinical sample table: groups of follow-ups in days with exponential survival,
// the hazard rising from group to group, and uniform censoring; a fixed seed.

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "table/table.h"

namespace kalvora::bench {

inline Table clinical_table(std::size_t groups, std::size_t subjects_per_group, unsigned seed = 20240501) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> censoring(1.0, 1500.0);
  std::vector<std::optional<std::string>> ids, status, group;
  std::vector<double> last_contact, death;
  Table table;
  for (std::size_t s = 0; s < subjects_per_group; ++s) {
    for (std::size_t g = 0; g < groups; ++g) {
      std::exponential_distribution<double> dying(0.002 * (1.0 + 0.1 * static_cast<double>(g)));
      const double died = std::ceil(dying(random));
      const double censored = std::ceil(censoring(random));
      const bool observed = died <= censored;
      // The ID is built from the index size before the index grows, so row 0 gets index "0" and
      // Sample_ID "S1".
      ids.emplace_back(fmt::format("S{}", table.index.size() + 1));
      table.index.push_back(std::to_string(table.index.size()));
      status.emplace_back(observed ? "Deceased" : "Living");
      // Each row fills exactly one of the two day columns and leaves the other NaN.
      last_contact.push_back(observed ? std::nan("") : censored);
      death.push_back(observed ? died : std::nan(""));
      group.emplace_back(fmt::format("G{}", g));
    }
  }
  table.add_column("Sample_ID", Column::of_texts(std::move(ids)));
  table.add_column("Vital Status (at time of last contact)", Column::of_texts(std::move(status)));
  table.add_column("Days between date collection and last contact", Column::of_floats(std::move(last_contact)));
  table.add_column("Days between date collection and death", Column::of_floats(std::move(death)));
  table.add_column("Group", Column::of_texts(std::move(group)));
  return table;
}

}  // namespace kalvora::bench
