/*
 * Turns the compiled-in symbol text into a list and serves the fixed gene groups. Each group is a
 * function-local static built once on its first call and returned by reference, so callers share
 * one copy for the whole run. Several symbols sit in more than one group.
 */
#include "demo/gene_lists.h"

namespace kalvora::demo {

std::vector<std::string> gene_pool() {
  std::vector<std::string> genes;
  const std::string_view text = gene_symbols_text();
  std::size_t start = 0;
  // Splits on newlines: an empty line adds nothing because end equals start, and a last symbol
  // without a trailing newline is still kept. For example, "A\n\nB" gives {"A", "B"}.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    // Copies each symbol into its own string, so the list does not depend on the lifetime of the
    // text view.
    if (end > start) genes.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return genes;
}

const std::vector<std::string>& enzyme_genes() {
  // Seventy-eight symbols, eight to a row with six in the last.
  static const std::vector<std::string> genes = {
      "ALG1",    "ALG2",    "ALG3",    "ALG5",    "ALG6",    "ALG8",    "ALG9",    "ALG10",
      "ALG11",   "ALG12",   "ALG13",   "ALG14",   "DPAGT1",  "DOLK",    "DPM1",    "DPM2",
      "DPM3",    "MPDU1",   "RFT1",    "STT3A",   "STT3B",   "DDOST",   "RPN1",    "RPN2",
      "DAD1",    "OSTC",    "TUSC3",   "MAGT1",   "OST4",    "KRTCAP2", "MOGS",    "GANAB",
      "PRKCSH",  "MAN1A1",  "MAN1A2",  "MAN1B1",  "MAN1C1",  "MAN2A1",  "MAN2A2",  "MGAT1",
      "MGAT2",   "MGAT3",   "MGAT4A",  "MGAT4B",  "MGAT5",   "MGAT5B",  "B4GALT1", "B4GALT2",
      "B4GALT3", "B4GALT4", "B4GALT5", "B4GALT6", "ST6GAL1", "ST6GAL2", "ST3GAL1", "ST3GAL2",
      "ST3GAL3", "ST3GAL4", "ST3GAL5", "ST3GAL6", "FUT1",    "FUT2",    "FUT3",    "FUT4",
      "FUT5",    "FUT6",    "FUT7",    "FUT8",    "FUT9",    "FUT10",   "FUT11",   "ST8SIA1",
      "ST8SIA2", "ST8SIA3", "ST8SIA4", "ST8SIA6", "B3GNT2",  "CHST8"};
  return genes;
}

// From GO_Biological_Process.gmt in database/: "acute-phase response (GO:0006953)" followed by
// the genes of "complement activation (GO:0006956)" that it lacks.
const std::vector<std::string>& inflammation_genes() {
  // F2, KRT1, SERPINF2 and SERPING1 appear both here and in fibrinolysis_genes, so these genes
  // belong to both groups. Any caller that merges the groups has to tolerate duplicates.
  static const std::vector<std::string> genes = {
      "A2M",     "AHSG",   "APCS",     "APOL2",    "ASS1",     "CD163",  "CEBPB",  "CNR1",
      "CRP",     "EDNRB",  "EPO",      "F2",       "F8",       "FN1",    "HAMP",   "HP",
      "IL1A",    "IL1B",   "IL22",     "IL6",      "IL6R",     "INS",    "ITIH4",  "LBP",
      "MBL2",    "MRGPRX1", "ORM1",    "ORM2",     "PLSCR1",   "PTGER3", "PTGES",  "PTGS2",
      "REG3A",   "REG3G",  "SAA1",     "SAA2",     "SAA4",     "SERPINA1", "SERPINA3", "SERPINF2",
      "SIGIRR",  "TFR2",   "TFRC",     "TNF",      "TNFRSF11A", "TNFSF11", "TRPV1", "UGT1A1",
      "C1QA",    "C1QB",   "C1QBP",    "C1QC",     "C1R",      "C1RL",   "C1S",    "C2",
      "C3",      "C4A",    "C4B",      "C4BPA",    "C4BPB",    "C5",     "C6",     "C7",
      "C8A",     "C8B",    "C8G",      "C9",       "CD46",     "CD55",   "CD59",   "CD5L",
      "CFB",     "CFD",    "CFH",      "CFHR1",    "CFHR2",    "CFHR3",  "CFHR4",  "CFHR5",
      "CFI",     "CFP",    "CLU",      "COLEC10",  "COLEC11",  "CR1",    "CR1L",   "CR2",
      "CSMD3",   "FCN1",   "FCN2",     "FCN3",     "IGLL1",    "IGLL5",  "KRT1",   "MASP1",
      "MASP2",   "MFAP4",  "PHB1",     "RGCC",     "SERPING1", "SUSD4",  "TREM2",  "VSIG4"};
  return genes;
}

// "collagen fibril organization (GO:0030199)" without SERPINF2, which is already raised above.
const std::vector<std::string>& collagen_genes() {
  // ANXA2 is also listed in fibrinolysis_genes.
  static const std::vector<std::string> genes = {
      "ADAMTS12", "ADAMTS14", "ADAMTS2", "ADAMTS3", "ADAMTS7", "AEBP1",   "ANXA2",   "ATP7A",
      "BMP1",     "CHADL",    "COL11A1", "COL11A2", "COL12A1", "COL13A1", "COL14A1", "COL1A1",
      "COL1A2",   "COL2A1",   "COL3A1",  "COL5A1",  "COL5A2",  "COL5A3",  "COLGALT1", "COLGALT2",
      "COMP",     "CRTAP",    "CYP1B1",  "DDR2",    "DPT",     "EFEMP2",  "EMILIN1", "EXT1",
      "FKBP10",   "FMOD",     "FOXC1",   "FOXC2",   "GREM1",   "LOX",     "LOXL1",   "LOXL2",
      "LOXL3",    "LOXL4",    "LUM",     "MMP11",   "NF1",     "OPTC",    "P3H4",    "P4HA1",
      "PLOD3",    "PXDN",     "RB1",     "SCX",     "SERPINH1", "SFRP2",  "TGFB2",   "TGFBR1",
      "TLL1",     "TLL2",     "TNXB",    "VIPAS39", "VPS33B"};
  return genes;
}

// "fibrinolysis (GO:0042730)".
const std::vector<std::string>& fibrinolysis_genes() {
  // Shares F2, KRT1, SERPINF2 and SERPING1 with inflammation_genes and ANXA2 with collagen_genes.
  static const std::vector<std::string> genes = {
      "ANXA2", "APOH",   "CPB2",  "F11",      "F12",     "F2",      "FAP",      "FGA",   "FGB",
      "FGG",   "GP1BA",  "HRG",   "KLKB1",    "KRT1",    "PLAT",    "PLAU",     "PLAUR", "PLG",
      "PROS1", "SERPINB2", "SERPINE1", "SERPINF2", "SERPING1", "THBD", "THBS1", "USF1", "VTN"};
  return genes;
}

}  // namespace kalvora::demo
