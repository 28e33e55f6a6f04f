#pragma once
// The process's own guards, set up once by the launcher before any other thread starts: standard
// error handed whole lines to a log queue that never holds a request (standard_streams.h,
// log_output.h), the stop signals taken by one thread (stop_signals.h), memory given back to the
// system after callbacks (memory.h), and where the running program finds its read-only files
// (resources.h).

#include "web/process/log_output.h"
#include "web/process/memory.h"
#include "web/process/resources.h"
#include "web/process/standard_streams.h"
#include "web/process/stop_signals.h"
