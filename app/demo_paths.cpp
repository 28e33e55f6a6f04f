/*
 * Builds the demo project's paths text through paths_text_of, so the demo's fixed file names pass
 * the same checks as those of a served project.
 */
#include "demo_paths.h"

#include "paths_text.h"

namespace kalvora::app {

std::string demo_paths_text(const std::string& folder) {
  return paths_text_of(ProjectFiles{folder,
                                    "clinical_information3.txt",
                                    {{"Protein", "protein_log2r_20210811.txt"},
                                     {"Glycoform", "glycoform_log2r_20210811.txt"}},
                                    {}});
}

}  // namespace kalvora::app
