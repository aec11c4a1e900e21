"""Spreadsheet peers for the spreadsheet layer's tests: workbooks made by
openpyxl and xlwt, and what openpyxl, zipfile and LibreOffice's CSV read
back, printed as JSON.

    sheets_fixture.py openpyxl-make OUT.xlsx
    sheets_fixture.py openpyxl-dump IN.xlsx      {"names": [...], "sheets": [[[ref, kind, value, bold], ...], ...],
                                                  "parts": {zip part name: sha256 of its bytes}}
    sheets_fixture.py bad-xml IN.xlsx OUT.xlsx   IN with its first worksheet's XML cut short
    sheets_fixture.py bad-crc IN.xlsx OUT.xlsx   IN with its first worksheet stored and one of its
                                                  bytes changed after its checksum was taken
    sheets_fixture.py calc-chain IN.xlsx OUT.xlsx  IN with a formula in G10 of its first worksheet
                                                  and the calculation chain that names it
    sheets_fixture.py no-strings IN.xlsx OUT.xlsx  IN without its shared strings part (cells still name them)
    sheets_fixture.py xlwt-make OUT.xls
    sheets_fixture.py xlwt-mini OUT.xls          a one-sheet xlwt workbook whose stream (below 4096
                                                  bytes) lives in the mini stream, as Excel keeps small ones
    sheets_fixture.py csv IN.csv                 [[cell texts], ...]
"""
import csv
import hashlib
import json
import sys
import zipfile


def openpyxl_make(path):
    import openpyxl
    from openpyxl.styles import Font

    book = openpyxl.Workbook()
    data = book.active
    data.title = "Data"
    rows = [
        ["名称", "value", "flag"],
        ["alpha", 1001, True],
        ["beta", 2.5, False],
        ["  spaced ", -3, "alpha"],
    ]
    for r, row in enumerate(rows):
        for c, value in enumerate(row):
            data.cell(row=3 + r, column=3 + c, value=value)
    data["C3"].font = Font(bold=True)
    data["D4"].font = Font(bold=True)
    other = book.create_sheet("Other")
    other["A1"] = "keep"
    other["B2"] = 42
    other["A3"] = True
    other["B3"] = "alpha"
    book.save(path)
    share_strings(path, keep_inline={("xl/worksheets/sheet1.xml", "E6")})


MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"


def share_strings(path, keep_inline):
    """Moves the workbook's inline strings into a shared-string table, as the
    spreadsheet application stores them (this openpyxl writes inline ones),
    except the cells named in keep_inline."""
    import xml.etree.ElementTree as ET

    ET.register_namespace("", MAIN)
    q = lambda tag: "{%s}%s" % (MAIN, tag)
    with zipfile.ZipFile(path) as z:
        items = [(i, z.read(i.filename)) for i in z.infolist()]
    table, index = [], {}
    out = []
    for info, data in items:
        if info.filename.startswith("xl/worksheets/sheet"):
            root = ET.fromstring(data)
            for c in root.iter(q("c")):
                if c.get("t") != "inlineStr" or (info.filename, c.get("r")) in keep_inline:
                    continue
                text = "".join(t.text or "" for t in c.iter(q("t")))
                c.remove(c.find(q("is")))
                c.set("t", "s")
                ET.SubElement(c, q("v")).text = str(index.setdefault(text, len(index)))
                if index[text] == len(table):
                    table.append(text)
            data = ET.tostring(root, xml_declaration=True, encoding="UTF-8")
        elif info.filename == "xl/_rels/workbook.xml.rels":
            data = data.replace(b"</Relationships>", b'<Relationship Id="rIdShared" Type="http://schemas.openxmlformats.org/'
                                b'officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>')
        elif info.filename == "[Content_Types].xml":
            data = data.replace(b"</Types>", b'<Override PartName="/xl/sharedStrings.xml" ContentType="application/'
                                b'vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>')
        out.append((info, data))
    sst = ET.Element(q("sst"), count=str(len(table)), uniqueCount=str(len(table)))
    for text in table:
        t = ET.SubElement(ET.SubElement(sst, q("si")), q("t"))
        t.text = text
        if text != text.strip():
            t.set("{http://www.w3.org/XML/1998/namespace}space", "preserve")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as w:
        for info, data in out:
            w.writestr(info, data)
        w.writestr("xl/sharedStrings.xml", ET.tostring(sst, xml_declaration=True, encoding="UTF-8"))


def openpyxl_dump(path):
    import openpyxl

    book = openpyxl.load_workbook(path)
    sheets = []
    for sheet in book.worksheets:
        cells = []
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is None:
                    continue
                kind = {bool: "b", str: "s", int: "n", float: "n"}.get(type(cell.value), "?")
                cells.append([cell.coordinate, kind, cell.value, bool(cell.font and cell.font.b)])
        sheets.append(cells)
    with zipfile.ZipFile(path) as z:
        parts = {n: hashlib.sha256(z.read(n)).hexdigest() for n in z.namelist()}
        chain_named = any(b"calcChain" in z.read(n) for n in z.namelist() if n != "xl/calcChain.xml")
    print(json.dumps({"names": book.sheetnames, "sheets": sheets, "parts": parts, "chainNamed": chain_named},
                     ensure_ascii=False))


def bad_xml(src, out):
    with zipfile.ZipFile(src) as z, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as w:
        for name in z.namelist():
            data = z.read(name)
            if name == "xl/worksheets/sheet1.xml":
                data = data[: len(data) // 2]
            w.writestr(name, data)


def bad_crc(src, out):
    with zipfile.ZipFile(src) as z, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as w:
        for name in z.namelist():
            w.writestr(name, z.read(name), zipfile.ZIP_STORED if name == "xl/worksheets/sheet1.xml" else None)
    with open(out, "rb") as f:
        data = f.read()
    at = data.index(b"<sheetData")
    with open(out, "wb") as f:
        f.write(data[:at] + b"<sheetDatb" + data[at + 10:])


def calc_chain(src, out):
    with zipfile.ZipFile(src) as z, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as w:
        for name in z.namelist():
            data = z.read(name)
            if name == "xl/worksheets/sheet1.xml":
                data = data.replace(b"</sheetData>", b'<row r="10"><c r="G10"><f>1+1</f><v>2</v></c></row></sheetData>')
            elif name == "xl/_rels/workbook.xml.rels":
                data = data.replace(b"</Relationships>", b'<Relationship Id="rIdChain" Type="http://schemas.openxmlformats.org/'
                                    b'officeDocument/2006/relationships/calcChain" Target="calcChain.xml"/></Relationships>')
            elif name == "[Content_Types].xml":
                data = data.replace(b"</Types>", b'<Override PartName="/xl/calcChain.xml" ContentType="application/'
                                    b'vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"/></Types>')
            w.writestr(name, data)
        w.writestr("xl/calcChain.xml", '<calcChain xmlns="%s"><c r="G10" i="1"/></calcChain>' % MAIN)


def no_strings(src, out):
    with zipfile.ZipFile(src) as z, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as w:
        for name in z.namelist():
            if name != "xl/sharedStrings.xml":
                w.writestr(name, z.read(name))


def xlwt_make(path):
    import xlwt

    book = xlwt.Workbook()
    points = book.add_sheet("Points")
    points.write(1, 1, 1001)
    points.write(1, 2, 1001.5)
    points.write(1, 3, "text")
    points.write(2, 1, -7)
    points.write(2, 2, 0.25)
    points.write(2, 3, "点")
    # Too large for the short integer form: stored as a double.
    points.write(3, 1, 123456789012)
    points.write(3, 2, 1e15)
    second = book.add_sheet("Second")
    second.write(0, 0, 3)
    book.save(path)


def xlwt_mini(path):
    """xlwt pads every stream to 4096 bytes, so it never uses the mini
    stream; this one wraps xlwt's workbook stream in a compound file of its
    own: header, allocation table (sector 0), directory (1), mini allocation
    table (2), then the root entry's stream in 64-byte mini sectors."""
    import struct
    import xlwt

    book = xlwt.Workbook()
    sheet = book.add_sheet("P")
    sheet.write(0, 0, 1001.5)
    sheet.write(1, 0, "点")
    data = book.get_biff_data()
    assert len(data) < 4096, len(data)
    minis = (len(data) + 63) // 64
    mini = data.ljust(minis * 64, b"\0").ljust((minis * 64 + 511) // 512 * 512, b"\0")
    big = len(mini) // 512
    end, free = 0xFFFFFFFE, 0xFFFFFFFF
    fat = [0xFFFFFFFD, end, end] + [4 + i for i in range(big - 1)] + [end]
    header = (bytes.fromhex("D0CF11E0A1B11AE1") + bytes(16)
              + struct.pack("<HHHHH6xIIIIIIIII", 0x3E, 3, 0xFFFE, 9, 6, 0, 1, 1, 0, 4096, 2, 1, end, 0)
              + struct.pack("<I", 0) + struct.pack("<I", free) * 108)

    def entry(name, kind, child, start, size):
        n = name.encode("utf-16-le") + b"\0\0" if name else b""
        return (n.ljust(64, b"\0") + struct.pack("<HBBIII", len(n), kind, 1, free, free, child)
                + bytes(36) + struct.pack("<III", start, size, 0))

    directory = (entry("Root Entry", 5, 1, 3, minis * 64) + entry("Workbook", 2, free, 0, len(data))
                 + entry("", 0, free, 0, 0) * 2)
    minifat = [i + 1 for i in range(minis - 1)] + [end]
    with open(path, "wb") as f:
        f.write(header)
        f.write(struct.pack("<128I", *(fat + [free] * (128 - len(fat)))))
        f.write(directory)
        f.write(struct.pack("<128I", *(minifat + [free] * (128 - len(minifat)))))
        f.write(mini)


def csv_rows(path):
    with open(path, newline="", encoding="utf-8") as f:
        print(json.dumps(list(csv.reader(f)), ensure_ascii=False))


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    {
        "openpyxl-make": openpyxl_make,
        "openpyxl-dump": openpyxl_dump,
        "bad-xml": bad_xml,
        "bad-crc": bad_crc,
        "calc-chain": calc_chain,
        "no-strings": no_strings,
        "xlwt-make": xlwt_make,
        "xlwt-mini": xlwt_mini,
        "csv": csv_rows,
    }[command](*args)
