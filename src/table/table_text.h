#pragma once
// Formatting a table as delimited text the way pandas to_csv does, in blocks of rows formatted
// by all cores into reused buffers and handed on in order.

#include <functional>
#include <span>
#include <string_view>

#include "table/table.h"

namespace kalvora {

// The text in order as pieces (records, or the header), valid during one call of the sink.
using TextSink = std::function<void(std::span<const std::string_view>)>;

// Calls `sink` with the header, then with the records in order, a block of them at a time.
// An exception thrown by the sink stops the formatting and comes out of this call.
void format_table(const Table& table, bool with_index, char sep, const TextSink& sink);

}  // namespace kalvora
