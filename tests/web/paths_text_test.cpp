/*
 * Checks that paths_text_of joins a ProjectFiles into one tab-separated line of Name=value
 * entries, that source_of splits one entry back, and that file content may separate entries by
 * line or tab.
 */
#include "paths_text.h"

#include <gtest/gtest.h>

namespace kalvora::app {
namespace {

TEST(PathsText, BuiltFromPartsInOrder) {
  EXPECT_EQ(paths_text_of({"/out", "info.txt", {{"Protein", "p.txt"}, {"Glycoform", "g.txt"}}, {}}),
            "OutDir=/out\tMeta=info.txt\tProtein=p.txt\tGlycoform=g.txt");
  // ParamDir appears only when given, between OutDir and Meta; an '=' inside a value is kept.
  EXPECT_EQ(paths_text_of({"/out", "info.txt", {{"Protein", "a=b.txt"}}, "/param"}),
            "OutDir=/out\tParamDir=/param\tMeta=info.txt\tProtein=a=b.txt");
  // source_of splits at the first '=' only.
  EXPECT_EQ(source_of("Protein=dir/a=b.txt"), (std::pair<std::string, std::string>{"Protein", "dir/a=b.txt"}));
  EXPECT_THROW(source_of("Protein"), std::invalid_argument);
}

TEST(PathsText, RefusesWhatWouldChangeItsMeaning) {
  // Each case breaks one rule: empty out dir or meta, no sources, a tab or newline in a value, a
  // source named Meta, or an '=' in a name.
  const std::vector<ProjectFiles> bad{
      {"", "info.txt", {{"P", "p.txt"}}, {}},
      {"/out", "", {{"P", "p.txt"}}, {}},
      {"/out", "info.txt", {}, {}},
      {"/out\t", "info.txt", {{"P", "p.txt"}}, {}},
      {"/out", "info.txt", {{"Meta", "p.txt"}}, {}},
      {"/out", "info.txt", {{"A=B", "p.txt"}}, {}},
      {"/out", "info.txt", {{"P", "p\n.txt"}}, {}},
  };
  for (const auto& files : bad) EXPECT_THROW(paths_text_of(files), std::invalid_argument) << files.out_dir;
}

TEST(PathsText, FileEntriesByLineOrTab) {
  // CRLF and LF both end entries, and the blank line is skipped.
  EXPECT_EQ(paths_text_of_file_content("OutDir=/o\r\nMeta=m.txt\n\nProtein=p.txt\tGlycoform=g.txt\n"),
            "OutDir=/o\tMeta=m.txt\tProtein=p.txt\tGlycoform=g.txt");
}

}  // namespace
}  // namespace kalvora::app
