#!/usr/bin/python3
"""Prints a workbook as JSON as xlrd reads it: per sheet its name, size and, unless --summary,
every cell as [kind, value] (kind: 0 empty, 1 text, 2 number)."""
import json
import sys

import xlrd


def main():
    path = sys.argv[1]
    summary = "--summary" in sys.argv[2:]
    book = xlrd.open_workbook(path, formatting_info=False)
    out = []
    for sh in book.sheets():
        item = {"name": sh.name, "nrows": sh.nrows, "ncols": sh.ncols}
        if summary:
            item["first"] = [sh.cell_value(0, c) for c in range(sh.ncols)] if sh.nrows else []
            item["last"] = [sh.cell_value(sh.nrows - 1, c) for c in range(sh.ncols)] if sh.nrows else []
        else:
            item["cells"] = [[[sh.cell_type(r, c), sh.cell_value(r, c)] for c in range(sh.ncols)]
                             for r in range(sh.nrows)]
        out.append(item)
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
