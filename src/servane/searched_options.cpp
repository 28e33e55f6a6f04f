/*
 * Filters names by a case-insensitive substring of what was typed, in their given order, and caps
 * the result at listed_options. The chosen name is added at the front when it exists among the
 * names but the scan did not reach it.
 */
#include "servane/searched_options.h"

#include <algorithm>

#include "web/http/serving.h"

namespace kalvora::servane {

using web::lowercase;

web::Json searched_options(const std::vector<std::string>& names, const std::optional<std::string>& typed,
                           const std::optional<std::string>& chosen) {
  const std::string wanted = typed ? lowercase(*typed) : std::string();
  std::vector<std::string> offered;
  bool chosen_offered = false;
  for (const std::string& name : names) {
    // The scan stops once the page is full, so a chosen name that appears later is placed after
    // the loop.
    if (offered.size() == listed_options) break;
    if (!wanted.empty() && lowercase(name).find(wanted) == std::string::npos) continue;
    offered.push_back(name);
    chosen_offered = chosen_offered || (chosen && name == *chosen);
  }
  if (chosen && !chosen_offered && std::find(names.begin(), names.end(), *chosen) != names.end()) {
    // The last offered name is dropped so the list stays at listed_options once the chosen name is
    // added at the front.
    if (offered.size() == listed_options) offered.pop_back();
    offered.insert(offered.begin(), *chosen);
  }
  return web::options_of(offered);
}

}  // namespace kalvora::servane
