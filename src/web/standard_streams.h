#pragma once
// The server's standard streams may be gone while it serves: a pipe whose reader ended
// (`kalvora serve | tee LOG` after Ctrl-C took tee first, `... | head -1`), a terminal closed,
// a service manager that closed them, a disk that fills under a log file. None of that may end
// or derail the server: a line that cannot be written is dropped, and the next is tried.

namespace kalvora::web {

// Call first thing in main, before anything opens a file:
// - a standard descriptor (0, 1, 2) that is closed is opened on /dev/null, so that no file the
//   server opens later (its lock file, a socket, a table) takes its number and receives its lines;
// - SIGPIPE is ignored, so a write to a pipe without a reader fails instead of ending the process;
// - std::cerr writes each piece through stdio's stderr and never turns failed: a refused line is
//   lost alone, where the stream would otherwise write nothing more for good.
void guard_standard_streams();

}  // namespace kalvora::web
