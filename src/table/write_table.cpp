#include "table/write_table.h"

#include <stdexcept>

namespace kalvora {

std::string table_text(const Table&, bool, char) { throw std::runtime_error("table_text: not yet"); }
void write_table(const Table&, const std::string&, bool, char) { throw std::runtime_error("write_table: not yet"); }

}  // namespace kalvora
