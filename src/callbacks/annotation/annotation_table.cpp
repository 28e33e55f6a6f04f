// The annotation table's shape as the DataTable takes it, and the placeholder table.
#include "callbacks/annotation/annotation.h"

namespace kalvora::callbacks {

// Each name becomes a column spec whose name and id are both that name, neither deletable nor
// selectable, of type text and shown as markdown, so every cell's text is read as markdown.
Json make_glycosite_table_columns(const std::vector<std::string>& columns) {
  Json described = Json::array();
  for (const std::string& name : columns) {
    Json column = Json::object();
    column["name"] = name;
    column["id"] = name;
    column["deletable"] = false;
    column["selectable"] = false;
    column["type"] = "text";
    column["presentation"] = "markdown";
    described.push_back(std::move(column));
  }
  return described;
}

// Moves cells out of rows; each record maps every column name to its cell, padding short rows with
// "" and ignoring extra cells: {"Gene","Protein"} with row {"G1"} gives
// {"Gene":"G1","Protein":""}.
AnnotationTable annotation_table(const std::vector<std::string>& columns, std::vector<std::vector<std::string>> rows) {
  AnnotationTable table;
  table.columns = make_glycosite_table_columns(columns);
  auto& records = table.records.get_ref<Json::array_t&>();
  records.reserve(rows.size());
  for (std::vector<std::string>& row : rows) {
    Json record = Json::object();
    for (std::size_t c = 0; c < columns.size(); ++c)
      record.emplace(columns[c], c < row.size() ? Json(std::move(row[c])) : Json(""));
    records.push_back(std::move(record));
  }
  return table;
}

// A fixed two-row table, two genes with their proteins.
AnnotationTable build_default_table() {
  return annotation_table({"Gene", "Protein"}, {{"G1", "P1"}, {"G2", "P2"}});
}

}  // namespace kalvora::callbacks
