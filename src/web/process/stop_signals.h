#pragma once
// SIGINT, SIGTERM and SIGHUP (the terminal closing) as a request to stop, whichever thread of
// the process the kernel hands them to; a hangup ignored from the start (nohup) stays ignored.
// Ctrl-C, kill and a service manager signal the process as a whole, and the kernel may
// pick any thread that does not block the signal: threads that libraries start before main
// (the numerics library starts its pool when it loads) never saw our mask, and with the
// default action the process would end on the spot, without its stop. So the signals get a
// handler, for the whole process, that only notes the request; the waiting thread acts on it.

#include <chrono>

namespace kalvora::web {

// Installs the handler and blocks the signals for the calling thread and every thread it
// starts later (our own threads are then never interrupted by them). Call first thing in main,
// before a signal can come; calling it again changes nothing. Throws std::runtime_error when
// the system refuses.
void catch_stop_signals();

// Waits up to `most` for a stop signal, one already noted included; true when one came. The
// calling thread takes the signals for the wait only, so one aimed at it or left waiting for the
// process is noted too. catch_stop_signals() must have been called.
bool stop_signal_within(std::chrono::milliseconds most);

}  // namespace kalvora::web
