// The annotation table's shape as the DataTable takes it, and the placeholder table.
#include "callbacks/annotation.h"

namespace kalvora::callbacks {

// Turns each name into one DataTable column spec; the name doubles as the id that the records
// below use as their key.
Json make_glycosite_table_columns(const std::vector<std::string>& columns) {
  Json specs = Json::array();
  for (const std::string& name : columns) {
    Json spec = Json::object();
    spec["name"] = name;
    spec["id"] = name;
    spec["deletable"] = false;
    spec["selectable"] = false;
    spec["type"] = "text";
    spec["presentation"] = "markdown";
    specs.push_back(std::move(spec));
  }
  return specs;
}

// Each row becomes one record keyed by column name. A missing trailing cell becomes "", and cells
// past the last column are dropped; the rows are consumed.
AnnotationTable annotation_table(const std::vector<std::string>& columns, std::vector<std::vector<std::string>> rows) {
  AnnotationTable table;
  table.columns = make_glycosite_table_columns(columns);
  auto& records = table.records.get_ref<Json::array_t&>();
  records.reserve(rows.size());
  for (std::vector<std::string>& row : rows) {
    Json record = Json::object();
    // The loop runs over columns, not over the row, which is what pads short rows and cuts long
    // ones.
    for (std::size_t c = 0; c < columns.size(); ++c)
      record.emplace(columns[c], c < row.size() ? Json(std::move(row[c])) : Json(""));
    records.push_back(std::move(record));
  }
  return table;
}

// Placeholder with columns "Gene" and "Protein" and rows G1/P1 and G2/P2.
AnnotationTable build_default_table() {
  return annotation_table({"Gene", "Protein"}, {{"G1", "P1"}, {"G2", "P2"}});
}

}  // namespace kalvora::callbacks
