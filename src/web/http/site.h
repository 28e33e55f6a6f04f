#pragma once
// What the server serves: an answer to each request. The server knows nothing else of it, so
// that serving HTTP (this folder) stands apart from what is served (the Dash protocol, web/dash).

#include "web/http/http.h"

namespace kalvora::web {

class Site {
 public:
  virtual ~Site() = default;
  // Called on the server's workers, several at once: it must be safe to call concurrently.
  virtual Response handle(const Request& request) const = 0;
};

}  // namespace kalvora::web
