#pragma once
// The kinds of failure a request can meet, each shown to the user its own way:
// - InputError: the user chose or typed something wrong; the message names the control.
// - DataError: a file is missing, unreadable or malformed; the message names the file.
// Any other exception is an internal error (a bug): logged with what failed, shown briefly.

#include <stdexcept>

namespace kalvora {

struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct DataError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace kalvora
