/*
 * Tests the preprocessing settings table in three ways: the default table built from a list of
 * source names, the map from source name to row read back from a table, and the four parameters
 * looked up for one source in a settings file inside a temporary project. The lookup cases run
 * through a parameterized fixture. It writes the header plus the case's rows to the project's
 * settings path, then compares each returned value by value, by JSON type name and, for numbers,
 * by float-ness.
 */
#include <gtest/gtest.h>

#include "callbacks/prep/preprocess_settings.h"
#include "project_fixture.h"
#include "table/write_table.h"

namespace kalvora::callbacks::testing {
namespace {

// Every source gets "NA" in the four text columns and 50 as its Filter, and an empty source list
// yields only the header line.
TEST(PreprocessSettings, DefaultTableHasOneRowPerSourceAndFilterFifty) {
  const Table table = build_default_preprocess_settings({"Glycoform", "Protein"});
  EXPECT_EQ(table_text(table, false),
            "Source\tPath\tTransformation\tNormalization\tImputation\tFilter\n"
            "Glycoform\tNA\tNA\tNA\tNA\t50\n"
            "Protein\tNA\tNA\tNA\tNA\t50\n");
  EXPECT_EQ(table_text(build_default_preprocess_settings({}), false),
            "Source\tPath\tTransformation\tNormalization\tImputation\tFilter\n");
}

// With "Protein" at rows 0 and 2, the map holds 2 for it: a later row replaces an earlier one, so
// three rows give two entries.
TEST(PreprocessSettings, ReadPreprocessSettingsKeepsTheLastRowOfASource) {
  Table table = build_default_preprocess_settings({"Protein", "Glycoform", "Protein"});
  const auto rows = read_preprocess_settings(table);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows.at("Protein"), 2u);
  EXPECT_EQ(rows.at("Glycoform"), 1u);
}

// One lookup case: rows appended under kHeader, the chosen source (null means none is chosen) and
// the four values expected back.
struct LookupCase {
  const char* name;
  const char* table;  // nullptr: no settings file
  Json source;
  Json expected[4];   // Transformation, Filter, Normalization, Imputation, kinds included
};

const char* const kHeader = "Source\tPath\tTransformation\tNormalization\tImputation\tFilter\n";

// Joins the temporary project of ProjectTest with a LookupCase parameter.
class SettingsLookup : public ProjectTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(SettingsLookup, AnswersTheFirstRowOfTheSourceOrTheDefaults) {
  const LookupCase& c = GetParam();
  // A null table leaves the settings file unwritten, so the lookup has only the defaults to give.
  if (c.table) write(settings_path(), std::string(kHeader) + c.table);
  // The number 1 of the numeric case comes out of py_str_value as the name that the row "1"
  // matches.
  const auto source = c.source.is_null() ? std::nullopt : std::optional(py_str_value(c.source));
  const PreprocessParameters p = update_preprocess_parameters(project(), source);
  const Json got[4] = {p.transformation, p.filter, p.normalization, p.imputation};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(got[i], c.expected[i]) << "value " << i;
    // Value equality alone does not separate "NA" from a number's kind, and 50 from 50.0 both
    // report "number", so float-ness is checked on its own below.
    EXPECT_EQ(got[i].type_name(), c.expected[i].type_name()) << "value " << i;
    if (got[i].is_number()) {
      EXPECT_EQ(got[i].is_number_float(), c.expected[i].is_number_float()) << "value " << i;
    }
  }
}

// Each case is named by its name field in the test output.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsLookup,
    ::testing::Values(
        LookupCase{"no_table", nullptr, "Protein", {"NA", 50, "NA", "NA"}},
        LookupCase{"no_row", "Glycoform\tNA\tLog2\tNA\tNA\t50\n", "Protein", {"NA", 50, "NA", "NA"}},
        // Nothing chosen reads no row, not one for a source called "None".
        LookupCase{"no_source_chosen", "None\tNA\tLog2\tNA\tNA\t50\n", nullptr, {"NA", 50, "NA", "NA"}},
        LookupCase{"stored_values", "Protein\tp\tLog2\tMedianNorm\tSampleMin\t30\n", "Protein",
                   {"Log2", 30, "MedianNorm", "SampleMin"}},
        LookupCase{"empty_cells_read_as_NA", "Protein\tp\tLog2\tNA\t\t\n", "Protein", {"Log2", "NA", "NA", "NA"}},
        LookupCase{"filter_written_as_float", "Protein\tp\tNA\tNA\tNA\t50.0\n", "Protein", {"NA", 50.0, "NA", "NA"}},
        LookupCase{"first_of_two_rows", "Protein\tp\tLog2\tNA\tNA\t20\nProtein\tp\tNA\tNA\tNA\t70\n",
                   "Protein", {"Log2", 20, "NA", "NA"}},
        // Source names are text: "NA" and "1" name sources, never a missing value or a number.
        LookupCase{"source_named_NA", "NA\tp\tLog2\tNA\tNA\t10\n", "NA", {"Log2", 10, "NA", "NA"}},
        LookupCase{"numeric_source_name", "1\tp\tLog2\tNA\tNA\t10\n", 1, {"Log2", 10, "NA", "NA"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A hand-made table whose first column is not "Source" names its sources as written too.
TEST_F(ProjectTest, SettingsOfAHandMadeTableFollowTheSourceAsWritten) {
  // Here Source is the second column, and "01" is matched as that exact text.
  write(settings_path(), "Path\tSource\tTransformation\tNormalization\tImputation\tFilter\np\t01\tLog2\tNA\tNA\t10\n");
  const PreprocessParameters p = update_preprocess_parameters(project(), "01");
  EXPECT_EQ(p.transformation, "Log2");
  EXPECT_EQ(p.filter, 10);
}

}  // namespace
}  // namespace kalvora::callbacks::testing
