#include "preprocess/preprocess.h"

#include <stdexcept>

namespace kalvora::preprocess {

Settings Settings::from_row(const Table&, std::size_t) { throw std::runtime_error("not yet"); }
Table preprocess(const Table&, const Settings&) { throw std::runtime_error("not yet"); }

}  // namespace kalvora::preprocess
