#!/bin/sh
# Made once: the GENE column of the enzyme workbook as plain text, so the demo tests can check
# the protein source against the workbook itself rather than against the library's own list.
# Needs Debian's python3-pandas (and openpyxl); the tests never run this.
here=$(cd "$(dirname "$0")" && pwd)
/usr/bin/python3 -c "
import pandas as pd, sys
genes = pd.read_excel(sys.argv[1], sheet_name='steps')['GENE']
open(sys.argv[2], 'w').write(''.join(g + '\n' for g in genes))
" "$here/../../../database/glycosylation_enzymes_20210826.xlsx" "$here/enzyme_genes.txt"
