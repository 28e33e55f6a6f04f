// Library names as file names: plain names stay, anything that could leave a folder, hide in it
// or meet another name is spelled out, and the file name gives the library back.
#include <gtest/gtest.h>

#include "callbacks/project/project_files.h"

namespace kalvora::callbacks {
namespace {

TEST(LibraryFileNames, EveryNameHasOnePlainFileNameAndBack) {
  const std::pair<std::string, std::string> cases[] = {
      {"KEGG_2016", "KEGG_2016"},
      {"GO_Biological_Process_2023.v2+x-y", "GO_Biological_Process_2023.v2+x-y"},
      {"GO Biological/Process", "GO%20Biological%2FProcess"},
      {"..", "%2E."},
      {".hidden", "%2Ehidden"},
      {"a%20b", "a%2520b"},
      {"a\\b:c", "a%5Cb%3Ac"},
      {"Gène", "G%C3%A8ne"},
  };
  for (const auto& [name, file] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(file_name_of(name), file);
    EXPECT_EQ(name_of_file(file), name);
  }
  // Names of another spelling are not ours.
  for (const char* other : {"a%2fb", "a b", "%2", "%zz", ".x"}) EXPECT_EQ(name_of_file(other), std::nullopt) << other;
}

}  // namespace
}  // namespace kalvora::callbacks
