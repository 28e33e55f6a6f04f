#pragma once
// Text made safe for the cells of a markdown table column: data never becomes markup, and a
// value put into a link stays inside its query field.

#include <string>
#include <string_view>

namespace kalvora::callbacks {

// `text` shown as itself: every character that could open markup (emphasis, links, images,
// code, HTML, entities, strike-through and the like) gets a backslash, and so do the marks that
// would start a heading, list or quote at the beginning of a line.
std::string markdown_text(std::string_view text);

// `value` percent-encoded for a URL query or path segment: every byte but ASCII letters,
// digits and "-._~" becomes %XX, so ")", a space, "&" or "#" can neither end the link nor
// start another field.
std::string percent_encoded(std::string_view value);

// "[label](target)". The target must already be encoded (it holds no space or parenthesis).
std::string markdown_link(std::string_view label, std::string_view target);

}  // namespace kalvora::callbacks
