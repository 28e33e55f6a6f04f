// The annotation table of a source: its preprocessed features and the reference file that
// describes them.
#include <iostream>
#include <mutex>

#include "callbacks/annotation/annotation.h"
#include "callbacks/project/reference_data.h"
#include "errors/errors.h"
#include "table/pytext.h"

namespace kalvora::callbacks {

namespace {

constexpr std::string_view control = "annotation-source-dropdown";

// The features of the source, in matrix order.
std::shared_ptr<const Table> preprocessed(const Project& project, const std::string& name) {
  return project.required_matrix(project.source(name, control));
}

// Said once per process: a table whose glycosites all show an empty link would otherwise look
// like a workbook that matched nothing.
void say_why_glycosite_links_are_empty() {
  static std::once_flag said;
  std::call_once(said, [] {
    std::cerr << "kalvora: the annotation table leaves its glycosite links empty: no glycosite query address "
                 "is set (give one with --glycosite-url)"
              << std::endl;
  });
}

}  // namespace

AnnotationTable update_annotation_table(const Project& project, const AnnotationRequest& request) {
  const ReferenceData reference(request.database_dir);
  if (request.source == "Protein") {
    const auto matrix = preprocessed(project, request.source);
    return protein_annotation(matrix->columns, *reference.proteins(), request.sites.uniprot);
  }
  if (request.source == "Glycoform") {
    const auto matrix = preprocessed(project, request.source);
    const auto glycosites = reference.glycosites();
    if (!request.sites.glycosite) say_why_glycosite_links_are_empty();
    return glycoform_annotation(matrix->columns, *glycosites, request.sites.glycosite);
  }
  return build_default_table();
}

}  // namespace kalvora::callbacks
