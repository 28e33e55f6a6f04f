#pragma once
// The server's standard streams may be gone while it serves: a pipe whose reader ended
// (`kalvora serve | tee LOG` after Ctrl-C took tee first, `... | head -1`), a terminal closed,
// a service manager that closed them, a disk that fills under a log file. Or they may stop
// taking lines: a pager not scrolled, a terminal stopped with Ctrl-S. None of that may end,
// hold or derail the server: its lines go through a log output of their own (log_output.h).

namespace kalvora::web {

// Call first thing in main, before anything opens a file:
// - a standard descriptor (0, 1, 2) that is closed is opened on /dev/null, so that no file the
//   server opens later (its lock file, a socket, a table) takes its number and receives its lines;
// - SIGPIPE is ignored, so a write to a pipe without a reader fails instead of ending the process;
// - std::cerr hands each line to the process's log output (standard_error_log()), which never
//   keeps the writer waiting, and never turns failed: a refused line is lost alone, where the
//   stream would otherwise write nothing more for good. Write lines to std::cerr, never to
//   stdio's stderr, which waits on the output;
// - at exit, the lines still queued are given a moment to go (finish_standard_error()).
void guard_standard_streams();

// Gives the lines still queued a moment to go, no longer, so that an output that takes none does
// not hold up the end of the process. For an exit that runs no exit handlers (std::_Exit).
void finish_standard_error();

}  // namespace kalvora::web
