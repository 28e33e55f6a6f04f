#include "toolkit/toolkit.h"

#include <stdexcept>

namespace kalvora::toolkit {

Table build_numeric_info_df(const Table&) { throw std::runtime_error("not yet"); }
Table calc_profile_corr(const Table&) { throw std::runtime_error("not yet"); }
std::vector<double> calc_cv_values(const Table&, const std::vector<std::string>&) { throw std::runtime_error("not yet"); }

}  // namespace kalvora::toolkit
