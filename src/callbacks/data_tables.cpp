#include "callbacks/data_tables.h"

#include <stdexcept>

namespace kalvora::callbacks {

std::optional<Table> standard_read_expression_file(const std::string&) { throw std::runtime_error("not yet"); }
Table read_info_file(const std::string&) { throw std::runtime_error("not yet"); }
void delete_files_in_dir(const std::string&) { throw std::runtime_error("not yet"); }

}  // namespace kalvora::callbacks
