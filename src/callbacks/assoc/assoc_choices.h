#pragma once
// The choices of the association card drawn from the project's tables: the phenotypes to
// associate with and the sample groups to take.

#include <string>

#include "callbacks/project/option_list.h"
#include "table/table.h"

namespace kalvora::callbacks {

// Every column of the numeric phenotype table but "Pairs", in table order, the first selected;
// no options and no value for a table without one.
OptionList assoc_phenotype_options(const Table& numeric_info);

// The groups of a sample phenotype. A name holding "Categorical" (tested first) offers the
// column's distinct values as Python's str() writes them ("nan" for the samples without one), in
// byte order, "Tumor" selected when offered, else the first; a name holding "Numerical" offers
// "All Samples" alone, selected; any other name, or one that is not a column, offers nothing.
OptionList assoc_group_options(const Table& info, const std::string& phenotype);

}  // namespace kalvora::callbacks
