"""Spreadsheet peers for the spreadsheet layer's tests: workbooks made by
openpyxl and xlwt, and what openpyxl, zipfile and LibreOffice's CSV read
back, printed as JSON.

    sheets_fixture.py openpyxl-make OUT.xlsx
    sheets_fixture.py openpyxl-dump IN.xlsx      {"names": [...], "sheets": [[[ref, kind, value, bold], ...], ...],
                                                  "parts": {zip part name: sha256 of its bytes}}
    sheets_fixture.py openpyxl-texts IN.xlsx     [[text as openpyxl reads it, the same with "_xHHHH_" decoded], ...]
                                                  of column A of the first sheet
    sheets_fixture.py bad-xml IN.xlsx OUT.xlsx   IN with its first worksheet's XML cut short
    sheets_fixture.py bad-crc IN.xlsx OUT.xlsx   IN with its first worksheet stored and one of its
                                                  bytes changed after its checksum was taken
    sheets_fixture.py calc-chain IN.xlsx OUT.xlsx  IN with a formula in G10 of its first worksheet
                                                  and the calculation chain that names it
    sheets_fixture.py no-strings IN.xlsx OUT.xlsx  IN without its shared strings part (cells still name them)
    sheets_fixture.py xlwt-make OUT.xls [empty-first]
    sheets_fixture.py xlwt-mini OUT.xls          a one-sheet xlwt workbook whose stream (below 4096
                                                  bytes) lives in the mini stream, as Excel keeps small ones
    sheets_fixture.py biff8-make KIND OUT.xls    shared strings split between records as Excel does (KIND "excel")
                                                  or at every kind of point (KIND "small"); prints xlrd's cell texts
    sheets_fixture.py biff8-damaged KIND OUT.xls a damaged shared-string workbook (see biff8_damaged)
    sheets_fixture.py biff8-dimension OUT.xls    a worksheet whose DIMENSION gives 4294967295 rows and no columns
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


def openpyxl_texts(path):
    """The texts of column A of the first sheet as openpyxl reads them, and
    with the file format's "_xHHHH_" escapes decoded (which openpyxl leaves
    to its caller)."""
    import openpyxl
    import re

    sheet = openpyxl.load_workbook(path).worksheets[0]
    texts = [sheet.cell(row=r, column=1).value for r in range(1, sheet.max_row + 1)]
    decode = lambda t: re.sub("_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), t)
    print(json.dumps([[t, decode(t)] for t in texts], ensure_ascii=True))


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


def xlwt_make(path, kind=""):
    """kind "empty-first": with an empty worksheet before the others."""
    xlwt_points(kind == "empty-first").save(path)


def xlwt_points(empty_first=False):
    """The workbook of xlwt-make (two sheets, numbers and texts)."""
    import xlwt

    book = xlwt.Workbook()
    if empty_first:
        book.add_sheet("Empty")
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
    return book


def compound(data):
    """A compound file of one stream "Workbook" holding data: below 4096 bytes
    in the mini stream (64-byte sectors in the root entry's stream), as
    Excel keeps small streams, from 4096 bytes on in 512-byte sectors.
    Header, allocation table (sector 0), directory (1), mini allocation table
    (2), then the stream's sectors (3 on)."""
    import struct

    end, free = 0xFFFFFFFE, 0xFFFFFFFF
    small = len(data) < 4096
    minis = (len(data) + 63) // 64
    body = data.ljust(minis * 64, b"\0") if small else data
    body = body.ljust((len(body) + 511) // 512 * 512, b"\0")
    big = len(body) // 512
    assert 3 + big <= 128, len(data)
    fat = [0xFFFFFFFD, end, end if small else free] + [4 + i for i in range(big - 1)] + [end]
    header = (bytes.fromhex("D0CF11E0A1B11AE1") + bytes(16)
              + struct.pack("<HHHHH6xIIIIIIIII", 0x3E, 3, 0xFFFE, 9, 6, 0, 1, 1, 0, 4096,
                            2 if small else end, 1 if small else 0, end, 0)
              + struct.pack("<I", 0) + struct.pack("<I", free) * 108)

    def entry(name, kind, child, start, size):
        n = name.encode("utf-16-le") + b"\0\0" if name else b""
        return (n.ljust(64, b"\0") + struct.pack("<HBBIII", len(n), kind, 1, free, free, child)
                + bytes(36) + struct.pack("<III", start, size, 0))

    directory = (entry("Root Entry", 5, 1, 3 if small else end, minis * 64 if small else 0)
                 + entry("Workbook", 2, free, 0 if small else 3, len(data)) + entry("", 0, free, 0, 0) * 2)
    minifat = [i + 1 for i in range(minis - 1)] + [end] if small else []
    return (header + struct.pack("<128I", *(fat + [free] * (128 - len(fat)))) + directory
            + struct.pack("<128I", *(minifat + [free] * (128 - len(minifat)))) + body)


def xlwt_mini(path):
    """xlwt pads every stream to 4096 bytes, so it never uses the mini
    stream; this one puts xlwt's workbook stream in a compound file of its
    own, whose mini stream (from sector 3 on) holds it."""
    import xlwt

    book = xlwt.Workbook()
    sheet = book.add_sheet("P")
    sheet.write(0, 0, 1001.5)
    sheet.write(1, 0, "点")
    data = book.get_biff_data()
    assert len(data) < 4096, len(data)
    with open(path, "wb") as f:
        f.write(compound(data))


def record(kind, data):
    import struct

    return struct.pack("<HH", kind, len(data)) + data


# The texts of the shared-string workbook, with what each string carries:
# rich text runs (count), a phonetic block (bytes).
SHARED = [
    ("plain", 0, b""),
    ("点位 A-1", 0, b""),
    ("".join(chr(65 + i % 26) for i in range(9000)), 0, b""),
    ("".join(chr(0x4E00 + i % 500) for i in range(5000)), 0, b""),
    ("latin then 宽" + "ü" * 3000 + "宽" * 10, 0, b""),
    ("rich text", 3, b""),
    ("東京", 0, bytes.fromhex("0100") + (6).to_bytes(2, "little") + bytes.fromhex("0000000000000200") + "トウ".encode("utf-16-le")),
    ("rich and phonetic", 2, bytes(4)),
    (" spaced\ttab ", 0, b""),
    ("宽 then latin", 0, b""),
]


def sst_records(strings, limit, unique=None):
    """The SST record and its CONTINUE records, none over limit bytes.
    Characters split between records start the next one with their option
    byte again (compressed or UTF-16 by the characters that follow); rich text
    runs and phonetic blocks go on without one. A string's header is never
    split. strings: (text, runs, phonetic) as SHARED."""
    import struct

    out, cur = [], bytearray(struct.pack("<II", len(strings), len(strings) if unique is None else unique))
    for text, runs, phonetic in strings:
        phonetic = bytes(phonetic)
        wide = any(ord(c) > 255 for c in text)
        head = (struct.pack("<HB", len(text), (1 if wide else 0) | (4 if phonetic else 0) | (8 if runs else 0))
                + (struct.pack("<H", runs) if runs else b"") + (struct.pack("<I", len(phonetic)) if phonetic else b""))
        if len(cur) + len(head) + 2 > limit:
            out.append(cur)
            cur = bytearray()
        cur += head
        rest, width = text, 2 if wide else 1
        while rest:
            room = (limit - len(cur)) // width
            if room == 0:
                out.append(cur)
                # What follows is compressed when it can be.
                width = 2 if any(ord(c) > 255 for c in rest) else 1
                cur = bytearray([width - 1])
                continue
            part, rest = rest[:room], rest[room:]
            cur += part.encode("utf-16-le" if width == 2 else "latin-1")
        # Runs of 4 bytes whole in one record, as Excel keeps them.
        for i in range(runs):
            if len(cur) + 4 > limit:
                out.append(cur)
                cur = bytearray()
            cur += struct.pack("<HH", i, 0)
        while phonetic:
            if len(cur) == limit:
                out.append(cur)
                cur = bytearray()
            room = limit - len(cur)
            cur += phonetic[:room]
            phonetic = phonetic[room:]
    out.append(cur)
    return record(0xFC, bytes(out[0])) + b"".join(record(0x3C, bytes(c)) for c in out[1:])


def biff8_stream(sst, cells, dimension=None):
    """A BIFF8 workbook stream of one worksheet "P": xlwt's global records
    (fonts, formats, styles) up to its sheet list, then the sheet's
    BOUNDSHEET, `sst`, and the worksheet with `cells` ((row, column, string
    index)) as LABELSST records; its DIMENSION (first row, last row + 1,
    first column, last column + 1) from the cells unless given."""
    import struct
    import xlwt

    book = xlwt.Workbook()
    book.add_sheet("P").write(0, 0, 1)
    data, at = book.get_biff_data(), 0
    while struct.unpack_from("<H", data, at)[0] != 0x85:
        at += 4 + struct.unpack_from("<H", data, at + 2)[0]
    head = data[:at]
    sheet_at = len(head) + 4 + 9 + len(sst) + 4
    sheet_list = record(0x85, struct.pack("<IBBBB", sheet_at, 0, 0, 1, 0) + b"P")
    if dimension is None:
        dimension = (0, max(r for r, c, i in cells) + 1, 0, max(c for r, c, i in cells) + 1)
    sheet = (record(0x809, struct.pack("<HHHHII", 0x600, 0x10, 0xDBB, 0x7CC, 0, 6))
             + record(0x200, struct.pack("<IIHHH", *dimension, 0))
             + b"".join(record(0xFD, struct.pack("<HHHI", r, c, 0x0F, i)) for r, c, i in cells) + record(0x0A, b""))
    return head + sheet_list + sst + record(0x0A, b"") + sheet


def biff8_shared_stream(kind):
    """The workbook stream of biff8-make KIND and the strings it holds."""
    strings = SHARED if kind == "excel" else [s for s in SHARED if len(s[0]) < 100]
    stream = biff8_stream(sst_records(strings, 8224 if kind == "excel" else 26), [(i, 0, i) for i in range(len(strings))])
    return stream, strings


def biff8_make(kind, path):
    """A workbook of shared strings (SHARED, cell A1 on down). kind "excel":
    records of at most 8224 bytes, as Excel writes them, the stream in
    sectors; "small": records of at most 26 bytes, so that characters of
    both widths (going on in the same width or the other), rich text runs
    and a phonetic block are split between records, the stream in the mini
    stream (short strings only). (FreeXL reads no workbook whose string has
    both its characters and its phonetic block split: the layout avoids
    that.) Prints the cell texts as xlrd reads them."""
    import xlrd

    stream = biff8_shared_stream(kind)[0]
    assert (len(stream) < 4096) == (kind == "small")
    with open(path, "wb") as f:
        f.write(compound(stream))
    sheet = xlrd.open_workbook(path).sheet_by_index(0)
    print(json.dumps([sheet.cell_value(r, 0) for r in range(sheet.nrows)], ensure_ascii=False))


def biff8_dimension(path):
    """A workbook whose worksheet has no cells and a DIMENSION from row
    0xFF8A0000 to 0xFFFFFFFF, column 0x7FFF to 0 (FreeXL gives 4294967295
    rows and no columns for it)."""
    with open(path, "wb") as f:
        f.write(compound(biff8_stream(sst_records([("abc", 0, b"")], 8224), [], (0xFF8A0000, 0xFFFFFFFF, 0x7FFF, 0))))


def biff8_damaged(kind, path):
    with open(path, "wb") as f:
        f.write(compound(biff8_damaged_stream(kind)))


def biff8_damaged_stream(kind):
    """Damaged shared-string workbook streams (below 4096 bytes, so in the
    mini stream):
    string-past-end   the first string's character count (65535, UTF-16) beyond
                      the SST and its CONTINUE records
    phonetic-past-end a string whose option byte claims rich text runs and a
                      phonetic block, their counts taken from its characters
    unique-beyond     an SST whose unique count (40) exceeds the strings it holds
    sst-past-stream   the stream cut inside the SST record
    sheet-past-stream the stream cut inside the BOUNDSHEET record
    second-dimension  a second DIMENSION record in the worksheet, its last row
                      before its first
    empty-continue    a second SST last in the stream, its last string's header
                      cut short, an empty CONTINUE record after it"""
    import struct

    strings = [("abc", 0, b""), ("点点", 0, b""), ("rich", 2, b""), ("ph", 0, bytes(10)), ("both", 1, bytes(20))]
    sst = bytearray(sst_records(strings, 8224 if kind == "unique-beyond" else 20, unique=40 if kind == "unique-beyond" else None))
    if kind == "string-past-end":
        at = sst.index(b"abc")
        struct.pack_into("<HB", sst, at - 3, 0xFFFF, 1)
    elif kind == "phonetic-past-end":
        sst[sst.index("点".encode("utf-16-le")) - 1] = 0x8D
    stream = biff8_stream(bytes(sst), [(i, 0, i) for i in range(len(strings))])
    if kind == "sst-past-stream":
        stream = stream[:stream.index(bytes(sst)) + 12]
    elif kind == "sheet-past-stream":
        stream = stream[:stream.index(b"\x85\x00\x09\x00") + 8]
    elif kind == "empty-continue":
        data = sst_records(strings, 8224)[4:]
        head = data.rindex(b"both") - 9  # the last string's header: 2 + 1 + 2 + 4 bytes
        stream += record(0xFC, data[:head + 6]) + record(0x3C, b"")  # cut inside its phonetic block's size
    elif kind == "second-dimension":
        at = stream.rindex(b"\x00\x02\x0e\x00") + 18
        stream = stream[:at] + record(0x200, struct.pack("<IIHHH", 0x10002, 0x2001B, 0x4300, 0x5043, 0)) + stream[at:]
    return stream


def csv_rows(path):
    with open(path, newline="", encoding="utf-8") as f:
        print(json.dumps(list(csv.reader(f)), ensure_ascii=False))


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    {
        "openpyxl-make": openpyxl_make,
        "openpyxl-dump": openpyxl_dump,
        "openpyxl-texts": openpyxl_texts,
        "bad-xml": bad_xml,
        "bad-crc": bad_crc,
        "calc-chain": calc_chain,
        "no-strings": no_strings,
        "xlwt-make": xlwt_make,
        "xlwt-mini": xlwt_mini,
        "biff8-make": biff8_make,
        "biff8-damaged": biff8_damaged,
        "biff8-dimension": biff8_dimension,
        "csv": csv_rows,
    }[command](*args)
