"""Dumps what an independent reader sees in an .xlsx file, one 'key=value' a line.

Used by the workbook tests to compare a saved file with the model it came from.
"""
import sys

import openpyxl
from openpyxl.utils import get_column_letter


def color(c):
    if c is None or c.type != "rgb" or c.rgb is None:
        return "auto"
    return str(c.rgb)[-6:]


def num(v):
    if isinstance(v, bool):
        return "TRUE" if v else "FALSE"
    if isinstance(v, float) and v.is_integer():
        return str(int(v))
    return str(v)


def main(path):
    formulas = openpyxl.load_workbook(path)
    values = openpyxl.load_workbook(path, data_only=True)
    out = []
    out.append("sheets=" + "|".join(formulas.sheetnames))
    out.append("active=" + formulas.active.title)
    for ws in formulas.worksheets:
        vs = values[ws.title]
        p = ws.title
        ps, pm = ws.page_setup, ws.page_margins
        out.append(f"{p}:orientation={ps.orientation}")
        out.append(f"{p}:paper={ps.paperSize}")
        out.append(f"{p}:scale={ps.scale}")
        out.append(f"{p}:margins={pm.left:.5f}|{pm.right:.5f}|{pm.top:.5f}|{pm.bottom:.5f}")
        out.append(f"{p}:titles={ws.print_title_rows}")
        area = ws.print_area
        out.append(f"{p}:area=" + ("|".join(area) if isinstance(area, (list, tuple)) else str(area)))
        out.append(f"{p}:breaks=" + "|".join(str(b.id) for b in ws.row_breaks.brk))
        out.append(f"{p}:zoom={ws.sheet_view.zoomScale}")
        out.append(f"{p}:freeze={ws.freeze_panes}")
        out.append(f"{p}:merges=" + "|".join(sorted(str(m) for m in ws.merged_cells.ranges)))
        for letter, dim in sorted(ws.column_dimensions.items()):
            if dim.width is not None or dim.hidden:
                for i in range(dim.min or 0, (dim.max or 0) + 1):
                    if i:
                        out.append(f"{p}:col:{get_column_letter(i)}={num(dim.width)}|{int(bool(dim.hidden))}")
        for idx, dim in sorted(ws.row_dimensions.items()):
            if dim.ht is not None or dim.hidden:
                out.append(f"{p}:row:{idx}={num(dim.ht)}|{int(bool(dim.hidden))}")
        for row in ws.iter_rows():
            for cell in row:
                key = f"{p}!{cell.coordinate}"
                v = cell.value
                if v is not None:
                    out.append(f"{key}:value={num(vs[cell.coordinate].value)}")
                    if isinstance(v, str) and v.startswith("="):
                        out.append(f"{key}:formula={v}")
                f = cell.font
                out.append(f"{key}:font={f.name}|{num(f.sz)}|{int(bool(f.b))}|{int(bool(f.i))}|{color(f.color)}")
                out.append(f"{key}:numfmt={cell.number_format}")
                fill = cell.fill
                out.append(f"{key}:fill=" + (color(fill.fgColor) if fill.fill_type == "solid" else "none"))
                a = cell.alignment
                out.append(f"{key}:align={a.horizontal}|{a.vertical}|{int(bool(a.wrap_text))}|{int(a.text_rotation or 0)}")
                b = cell.border
                out.append(f"{key}:border=" + "|".join(
                    f"{e.style}:{color(e.color)}" if e is not None and e.style else "none"
                    for e in (b.left, b.top, b.right, b.bottom)))
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1])
