#pragma once
// The one error every table reader throws.

#include "errors/errors.h"

namespace kalvora {

// A file that cannot be read as a table (not a regular file, not text, bad shape, unterminated
// quote, no header, I/O). The message names the file.
struct TableReadError : DataError {
  using DataError::DataError;
};

}  // namespace kalvora
