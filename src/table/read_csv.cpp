#include "table/read_csv.h"

namespace kalvora {

Table read_csv(const std::string&, const CsvOptions&) { throw TableReadError("read_csv: not yet"); }
Table parse_csv(std::string_view, const CsvOptions&) { throw TableReadError("parse_csv: not yet"); }
bool is_na_marker(std::string_view) { throw TableReadError("is_na_marker: not yet"); }

}  // namespace kalvora
