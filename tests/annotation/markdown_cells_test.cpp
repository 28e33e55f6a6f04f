// Data shown in markdown cells stays data: escaped text and percent-encoded link values.
#include <gtest/gtest.h>

#include "callbacks/annotation/markdown_cells.h"

namespace kalvora::callbacks::testing {
namespace {

struct Case {
  const char* text;
  const char* shown;
};

TEST(MarkdownCells, MarkupCharactersAreEscaped) {
  // Each markup character gets a backslash, and a backslash is doubled. List and heading markers
  // are escaped only at the start of a line, after any leading spaces: "  12. item" becomes "
  // 12\. item". "GENE-1. x" and mid-line hyphens stay as they are.
  const Case cases[] = {
      {"ABC", "ABC"},
      {"Alpha-1-antitrypsin 2.5", "Alpha-1-antitrypsin 2.5"},  // hyphens and dots inside a line stay
      {"[x](javascript:alert(1))", "\\[x\\]\\(javascript:alert\\(1\\)\\)"},
      {"![img](http://a/b.png)", "\\!\\[img\\]\\(http://a/b.png\\)"},
      {"<b>bold</b> &amp;", "\\<b\\>bold\\</b\\> \\&amp;"},
      {"*a* _b_ `c` ~~d~~ ^e^ ==f== ++g++ |h| {i} \\", "\\*a\\* \\_b\\_ \\`c\\` \\~\\~d\\~\\~ \\^e\\^ \\=\\=f\\=\\= "
                                                    "\\+\\+g\\+\\+ \\|h\\| \\{i\\} \\\\"},
      {"# heading", "\\# heading"},
      {"- item", "\\- item"},
      {"  12. item", "  12\\. item"},
      {"3) item", "3\\) item"},
      {"a\n- b\n4. c", "a\n\\- b\n4\\. c"},
      {"GENE-1. x", "GENE-1. x"},
  };
  // The input is streamed, so a failure names the case.
  for (const Case& c : cases) EXPECT_EQ(markdown_text(c.text), c.shown) << c.text;
}

TEST(MarkdownCells, QueryValuesArePercentEncoded) {
  // Letters, digits and "-._~" stay as they are. Every other byte becomes %XX in upper-case hex, a
  // space becoming %20.
  const Case cases[] = {
      {"P12345", "P12345"},
      {"A-Z.a_z~09", "A-Z.a_z~09"},
      {"ABC)", "ABC%29"},
      {"A B&C#D", "A%20B%26C%23D"},
      {"x?y=z/(w)", "x%3Fy%3Dz%2F%28w%29"},
      {"\xc3\xa9", "%C3%A9"},  // UTF-8 bytes one by one
  };
  for (const Case& c : cases) EXPECT_EQ(percent_encoded(c.text), c.shown) << c.text;
  // The label and address are joined as [label](address), the address written as given.
  EXPECT_EQ(markdown_link("UniProt", "https://u.example/uniprot/P1"), "[UniProt](https://u.example/uniprot/P1)");
}

}  // namespace
}  // namespace kalvora::callbacks::testing
