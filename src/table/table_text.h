#pragma once
// Formatting a table as delimited text the way pandas to_csv does, in blocks of rows formatted
// by all cores into reused buffers and handed on in order.

#include <functional>
#include <string_view>

#include "table/table.h"

namespace kalvora {

// Calls `sink` with the header, then with the rows in order, a block of whole records at a
// time (the text of one call is valid during that call only). An exception thrown by the sink
// stops the formatting and comes out of this call.
void format_table(const Table& table, bool with_index, char sep, const std::function<void(std::string_view)>& sink);

}  // namespace kalvora
