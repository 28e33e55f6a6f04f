/*
 * Reads the enzyme workbook from the reference-data folder and uses its gene list to narrow a
 * differential table, adding each gene's stage.
 */
#include "callbacks/genz/genz_table.h"

#include <set>

#include "callbacks/project/result_tables.h"
#include "errors/errors.h"
#include "table/pytext.h"
#include "table/read_xlsx.h"
#include "web/process/process.h"

namespace kalvora::callbacks {

std::string enzyme_workbook_path() { return (web::database_dir() / enzyme_workbook_name).string(); }

// Every row adds its gene to `genes`, duplicates included, while `stage` keeps the last row's
// value for a name. An empty STAGE cell becomes nullopt rather than text.
EnzymeStages enzyme_stages() {
  const std::string path = enzyme_workbook_path();
  const Table sheet = read_xlsx(path, XlsxOptions{.sheet = "steps", .index_col = false});
  const auto gene = sheet.find_column("GENE"), stage = sheet.find_column("STAGE");
  if (!gene || !stage) throw DataError(path + ": the sheet \"steps\" needs the columns GENE and STAGE.");
  EnzymeStages out;
  for (std::size_t row = 0; row < sheet.n_rows(); ++row) {
    const std::string name = sheet.data[*gene].text(row);
    out.genes.push_back(name);
    out.stage[name] = sheet.data[*stage].missing(row) ? std::nullopt
                                                       : std::optional<std::string>(sheet.data[*stage].text(row));
  }
  return out;
}

// Rows are matched by exact label against the workbook genes and kept in table order, duplicates
// included. The Stage column is built in step with `rows`, so take_rows and the added column line
// up.
Table get_genz_from_diff(const std::string& diff_path) {
  const std::optional<Table> diff = read_expr_path(diff_path);
  if (!diff)
    throw DataError(diff_path + ": not a table the reader knows (the name must end in .xlsx, .txt, .tsv or .csv).");
  const EnzymeStages enzymes = enzyme_stages();
  const std::set<std::string> genes(enzymes.genes.begin(), enzymes.genes.end());
  std::vector<std::size_t> rows;
  std::vector<std::optional<std::string>> stages;
  for (std::size_t row = 0; row < diff->n_rows(); ++row) {
    const std::string& feature = diff->index[row];
    if (!genes.count(feature)) continue;
    rows.push_back(row);
    const auto it = enzymes.stage.find(feature);
    stages.push_back(it == enzymes.stage.end() ? std::optional<std::string>("NA") : it->second);
  }
  Table out = diff->take_rows(rows);
  out.add_column("Stage", Column::of_texts(std::move(stages)));
  return out;
}

}  // namespace kalvora::callbacks
