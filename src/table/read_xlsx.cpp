#include "table/read_xlsx.h"

#include "table/read_csv.h"

namespace kalvora {

Table read_xlsx(const std::string&, const XlsxOptions&) { throw TableReadError("read_xlsx: not yet"); }
std::vector<std::string> xlsx_sheet_names(const std::string&) { throw TableReadError("xlsx_sheet_names: not yet"); }

}  // namespace kalvora
