#pragma once
// Gene-set libraries in the .gmt form: one term per line, TAB-separated fields holding the
// term's name, a description and its genes.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kalvora::enrich {

struct GeneSet {
  std::string term;
  std::vector<std::string> genes;  // distinct, sorted in byte order
};

struct GeneSetLibrary {
  std::string name;  // what the result's "Gene_set" column shows
  std::vector<GeneSet> sets;  // in the order the terms first appear
};

// Parses .gmt text. Blank lines are skipped, a trailing CR is dropped, empty gene fields are
// ignored and a gene listed twice in a term counts once; a term named again keeps the genes of
// its last line (at the place it first had). DataError for a line whose name is empty and for
// text holding a NUL byte, its message starting with `source` (what the text is, such as "The
// gene-set file sets.gmt") and naming the line. Gives up with Stopped on a stop request.
GeneSetLibrary parse_gmt(std::string_view text, std::string name, std::string_view source);

// Reads a .gmt file of at most `max_bytes`; the library is named `name`. DataError naming the
// file when it is missing, not a regular file, larger (saying so before reading it, and
// `setting`, the option that sets the cap), unreadable or malformed (see parse_gmt).
GeneSetLibrary read_gmt(const std::string& path, std::string name, std::size_t max_bytes,
                        std::string_view setting = "");

// The library as .gmt text: the term, an empty description, its genes; one line per term.
std::string gmt_text(const GeneSetLibrary& library);

// Writes the library's .gmt text to `path` whole (a temporary file renamed over it). DataError
// naming the path on failure, the target untouched.
void write_gmt(const GeneSetLibrary& library, const std::string& path);

}  // namespace kalvora::enrich
