#pragma once
// The gene-set library list of the Enrichr-compatible service (at defaults::enrichr_url()),
// kept per address for the whole process: the page asks for it at every load, and the chart
// checks every library chosen against it, while the service changes its list a few times a
// year and may be slow or unreachable. At most one request for it runs at a time per address,
// and never under the enrichment lock.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kalvora::callbacks {

// A kept list serves this long; an older one still serves while a new one is asked for.
inline constexpr std::chrono::minutes library_list_lifetime{60};
// After a failed request, the next one waits this long.
inline constexpr std::chrono::seconds library_list_retry{30};

struct LibraryList {
  std::optional<std::vector<std::string>> names;  // in the service's order, repeats kept
  std::string unavailable;                        // why there are none, when there are none
};

// What can be had within `wait`: the kept list, else a request is started (unless one runs, or
// the last one failed within library_list_retry) and waited for at most `wait`; it goes on
// after that, for the next call. Without a list, `unavailable` says why: the failure of the
// last request, or that the service has not answered yet.
LibraryList enrich_libraries_within(std::chrono::milliseconds wait);

// The service's library list: the kept one, else asked for and waited for (the HTTP limits
// bound the wait). DataError naming the address when it cannot be had.
std::vector<std::string> get_enrich_libraries();

// Forgets every kept list and failure (a server pointed at another service, tests).
void forget_enrich_libraries();

}  // namespace kalvora::callbacks
