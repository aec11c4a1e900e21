"""Reads an inspection report (HTML in GBK) and prints, as JSON, its tables
(rows of cell texts) and its paragraph texts, for the report tests."""
import json
import sys
from html.parser import HTMLParser


class Report(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tables, self.paragraphs = [], []
        self.row = self.cell = self.para = None

    def handle_starttag(self, tag, attrs):
        if tag == "table":
            self.tables.append([])
        elif tag == "tr":
            self.row = []
        elif tag in ("th", "td"):
            self.cell = ""
        elif tag in ("p", "h2"):
            self.para = ""

    def handle_endtag(self, tag):
        if tag in ("th", "td") and self.cell is not None:
            self.row.append(self.cell)
            self.cell = None
        elif tag == "tr" and self.row is not None:
            self.tables[-1].append(self.row)
            self.row = None
        elif tag in ("p", "h2") and self.para is not None:
            self.paragraphs.append(self.para.replace("\xa0", "").strip())
            self.para = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data
        if self.para is not None:
            self.para += data


with open(sys.argv[1], "rb") as f:
    raw = f.read()
report = Report()
report.feed(raw.decode("gbk"))
json.dump({"tables": report.tables, "paragraphs": report.paragraphs,
           "lines": raw.count(b"\n")}, sys.stdout, ensure_ascii=False)
