#pragma once
// What the server allows its clients. A connection costs no worker while it waits on its
// client (server.h), so these limits bound time and memory, not threads: every phase of a
// request has a deadline, bodies and headers a size, and connections a count per client
// address, in all, and while kept alive between requests (client_table.h says which go).

#include <chrono>
#include <cstddef>

namespace kalvora::web {

struct ConnectionLimits {
  std::chrono::milliseconds idle{5000};      // an open connection waits this long for a request
  // A new connection is not let go by the caps for this long while its first request may still
  // be on its way: a client connects and sends at once, but the two need not reach us together,
  // and a request that comes to a connection just closed is lost without an answer. Only the
  // newest of one address are guarded so: a flood of silent connections lets go of its own.
  std::chrono::milliseconds first_request{1000};
  std::size_t first_request_guarded = 32;    // new connections of one address guarded at once
  std::chrono::milliseconds header{10000};   // from its first byte, a request header must be whole
  std::chrono::milliseconds request{60000};  // from its first byte, header and body must be whole
  // An answer's client must take some of it within this, or the connection ends (the time a
  // callback computes is not counted).
  std::chrono::milliseconds write{30000};
  std::size_t max_header_bytes = 32 * 1024;  // request line and header fields (431)
  std::size_t max_header_fields = 100;       // header fields (431)
  std::size_t max_header_line = 8 * 1024;    // one header field (431)
  std::size_t max_target = 8 * 1024;         // the request line's address (414)
  std::size_t max_requests = 100;            // on one connection
  std::size_t per_address = 64;              // connections of one client address
  std::size_t in_all = 4096;                 // connections in all (fewer when open files are fewer)
  std::size_t awaiting = 64;                 // connections waiting for a request
  // Answers that wait for a run another request started, of one address and in all: past these,
  // an answer is computed at once with what is there (client_table.h). Half the address's
  // connections, so that its other requests always find room.
  std::size_t waiting_per_address = 32;
  std::size_t waiting_in_all = 1024;
  int backlog = 1024;                        // connections the system queues before we accept them
};

struct ServerLimits {
  // Workers computing answers: the page's callbacks run concurrently; an answer that waits for
  // another request's run holds none while it waits.
  int threads = 64;
  // Larger request bodies, chunked or not, are answered 413. The page's largest body, on a project
  // of 1,000 samples by 50,000 features driven through every section, is the quality-control
  // figures' with every sample chosen, some 9 KB: this leaves room for projects of a hundred
  // thousand samples and more.
  std::size_t max_body_bytes = std::size_t{8} << 20;
  // Request bodies being read, parsed or computed on, summed over every connection (body_budget.h):
  // a body that would pass it is answered 503 before it is read. A body costs up to about eight
  // times its size while it is parsed and its answer computed (its text, and the values parsed
  // from it), so the bodies held at once take some 512 MB at most.
  std::size_t body_budget_bytes = std::size_t{64} << 20;
  // What one answer that waits for a run may keep of its request (its values, as text; the rest of
  // its body goes back to the budget as it starts to wait). A request keeping more is answered at
  // once with what is there. The answers that may wait at once then keep at most half the budget,
  // so that they never fill it: 32 KB by default, where the page's waiting calls keep under 2 KB.
  std::size_t max_waiting_bytes() const { return body_budget_bytes / 2 / connection.waiting_in_all; }
  ConnectionLimits connection;
  // How long the server stays without requests before it gives free memory back after
  // callbacks: long enough to span the gap between presses of a run, short enough that an
  // idle server soon shrinks.
  std::chrono::milliseconds memory_release_quiet{1500};
};

}  // namespace kalvora::web
