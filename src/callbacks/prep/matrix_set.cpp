/*
 * Decides, source by source, whether each preprocessed matrix is rewritten or kept as the existing
 * file, tracking the derivation record beside them. replacement then applies the whole set at
 * once.
 */
#include "callbacks/prep/matrix_set.h"

#include <filesystem>
#include <memory>
#include <utility>

namespace kalvora::callbacks {

MatrixSet::MatrixSet(const Project& project) : project_(project), last_(read_record(project, Folder::Preprocess)) {}

std::string MatrixSet::name_of(const Source& source) const {
  return std::filesystem::path(project_.preprocessed_path(source)).filename().string();
}

// The record row is updated whether or not the matrix is written. Only a matrix written byte for
// byte the same as the existing file is kept, which leaves the file's stamps unchanged.
bool MatrixSet::add(const Source& source, Table matrix, const Derived& derived) {
  const std::string name = name_of(source);
  next_[name] = derived;
  // Only a matrix of the project is compared: a link leading out of the output root is not read.
  if (project_.has_matrix(source) && holds_table(project_.preprocessed_path(source), matrix)) {
    kept_.push_back(name);
    return false;
  }
  written_.push_back({name, std::make_shared<const Table>(std::move(matrix)), true});
  return true;
}

void MatrixSet::keep(const Source& source) {
  if (!project_.has_matrix(source)) return;
  const std::string name = name_of(source);
  kept_.push_back(name);
  if (const Derived* row = recorded(source)) next_[name] = *row;
}

const Derived* MatrixSet::recorded(const Source& source) const {
  const auto row = last_.find(name_of(source));
  return row == last_.end() ? nullptr : &row->second;
}

// Returns empty only when nothing is written, the record is unchanged, and the folder holds just
// the kept files and the record. The returned function captures `this`, so the set must outlive
// its call.
std::function<void()> MatrixSet::replacement() const {
  std::vector<std::string> present = kept_;
  present.push_back(derived_record_name);
  if (written_.empty() && next_ == last_ && holds_only(project_.folder(Folder::Preprocess), present)) return {};
  return [this] {
    std::vector<ResultFile> files = written_;
    files.push_back(record_file(next_));
    project_.replace_results(Folder::Preprocess, files, kept_);
  };
}

}  // namespace kalvora::callbacks
