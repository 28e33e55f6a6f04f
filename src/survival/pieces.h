#pragma once
// The text primitives under str2arr: a regular-expression split with Python's re.split rules
// and Python's float() reading of one piece.

#include <string_view>
#include <vector>

namespace kalvora::survival {

// Pieces of `text` between the matches of the pattern `sep` (views into `text`). Throws
// InputError naming an invalid pattern.
std::vector<std::string_view> split_pieces(std::string_view text, std::string_view sep);

// The number Python's float() reads from `piece` (surrounding whitespace allowed, a sign, "nan",
// "inf", "infinity" in any case). Throws DataError naming a piece that is no number.
double python_float(std::string_view piece);

}  // namespace kalvora::survival
