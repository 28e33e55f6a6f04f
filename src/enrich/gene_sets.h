#pragma once
// Gene-set libraries in the .gmt form: one term per line, TAB-separated fields holding the
// term's name, a description and its genes.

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
// its last line (at the place it first had). DataError naming `file` and the line for a line
// whose name is empty, and for text holding a NUL byte.
GeneSetLibrary parse_gmt(std::string_view text, std::string name, std::string_view file);

// Reads a .gmt file; the library is named `name`. DataError naming the file when it is
// missing, not a regular file, unreadable or malformed (see parse_gmt).
GeneSetLibrary read_gmt(const std::string& path, std::string name);

}  // namespace kalvora::enrich
