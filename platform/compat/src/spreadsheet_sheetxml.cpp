// Worksheet and shared-string parts: reading cells, and putting a block of
// values into a worksheet while keeping the rest of it.
#include "spreadsheet_parts.h"

#include <QLocale>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cmath>

namespace compat {
namespace sheet {

namespace {

// Turns worksheet and shared-string XML into cell texts, and rewrites a worksheet around a block
// of new values. For reading, the list from readSharedStrings() has to be complete before
// readSheetXml() runs, because cells refer to it by position. Updating goes over the same bytes
// twice: the first pass loads the rows into sorted maps of Node trees, which are then edited in
// memory, and the second copies the part and puts the edited rows in place of the old ones. The
// reader helpers share one cursor: each starts on an element's start tag and leaves the reader on
// its end tag. Malformed XML shows up in the reader's error state, which the callers test after
// their loops.
QString xmlError(const QXmlStreamReader& x)
{
    return QStringLiteral("%1 at line %2, column %3").arg(x.errorString()).arg(x.lineNumber()).arg(x.columnNumber());
}

// Local name of a qualified name ("x:c" -> "c").
QStringRef localName(const QStringRef& qualified)
{
    const int colon = qualified.lastIndexOf(':');
    return colon < 0 ? qualified : qualified.mid(colon + 1);
}

// The text of an <si> or <is> element (plain <t>, or rich-text runs <r><t>);
// phonetic runs <rPh> are hints, not text. The reader stands on its start.
QString readRichText(QXmlStreamReader& x)
{
    QString text;
    // readNextStartElement() returns false at the parent's end tag, which ends the loop. That
    // holds only if each child is consumed whole, so unwanted ones must be skipped.
    while (x.readNextStartElement()) {
        if (x.name() == QLatin1String("t")) {
            text += x.readElementText();
        } else if (x.name() == QLatin1String("r")) {
            while (x.readNextStartElement()) {
                if (x.name() == QLatin1String("t"))
                    text += x.readElementText();
                else
                    x.skipCurrentElement();
            }
        } else {
            x.skipCurrentElement();
        }
    }
    // Decoding runs over the joined text, so an escape divided between two runs is still
    // recognised.
    return decodeEscapes(text);
}

// 1-based row number of a row's "r", within the limits.
bool rowNumber(const QStringRef& text, int* row)
{
    bool ok = false;
    const int r = text.toInt(&ok);
    // On failure *row keeps its old value. "5" is stored as 4.
    if (!ok || r < 1 || r > kMaxRows)
        return false;
    *row = r - 1;
    return true;
}

} // namespace

void copyToken(QXmlStreamReader& x, QXmlStreamWriter& w)
{
    switch (x.tokenType()) {
    case QXmlStreamReader::StartDocument: {
        // Reported also for a part without a declaration (no version then).
        const QString version = x.documentVersion().isEmpty() ? QStringLiteral("1.0") : x.documentVersion().toString();
        // The standalone flag is written only when the source sets it to yes.
        if (x.isStandaloneDocument())
            w.writeStartDocument(version, true);
        else
            w.writeStartDocument(version);
        break;
    }
    case QXmlStreamReader::StartElement:
        // With namespace processing off, xmlns declarations arrive as ordinary attributes, so
        // writing the qualified name and the attributes reproduces them.
        w.writeStartElement(x.qualifiedName().toString());
        w.writeAttributes(x.attributes());
        break;
    case QXmlStreamReader::EndElement:
        w.writeEndElement();
        break;
    default:
        w.writeCurrentToken(x);
    }
}

bool readSharedStrings(const QByteArray& xml, QStringList* out, QString* why)
{
    out->clear();
    QXmlStreamReader x(xml);
    while (!x.atEnd()) {
        // An <si> without text still adds an empty string; leaving it out would shift the index of
        // each string after it.
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("si"))
            *out << readRichText(x);
    }
    if (x.hasError())
        return fail(why, xmlError(x));
    return true;
}

bool readSheetXml(const QByteArray& xml, const QStringList& shared, CellCollector* cells, QString* why)
{
    QXmlStreamReader x(xml);
    // Both start one before the first position, since a row or cell without "r" takes the place
    // after the previous one.
    int row = -1, column = -1;
    bool inData = false;
    while (!x.atEnd()) {
        const auto token = x.readNext();
        if (token == QXmlStreamReader::EndElement && x.name() == QLatin1String("sheetData"))
            inData = false;
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (x.name() == QLatin1String("sheetData")) {
            inData = true;
            continue;
        }
        if (!inData)
            continue;
        if (x.name() == QLatin1String("row")) {
            const QStringRef r = x.attributes().value(QLatin1String("r"));
            if (r.isEmpty())
                ++row;
            else if (!rowNumber(r, &row))
                return fail(why, QStringLiteral("row number \"%1\" at line %2").arg(r.toString()).arg(x.lineNumber()));
            // Matters for rows that are merely counted; rowNumber() has already bounded the
            // explicit ones.
            if (row >= kMaxRows)
                return fail(why, QStringLiteral("more than %1 rows").arg(kMaxRows));
            column = -1;
            continue;
        }
        if (x.name() != QLatin1String("c"))
            continue;
        const QXmlStreamAttributes attrs = x.attributes();
        const QString ref = attrs.value(QLatin1String("r")).toString();
        const QString type = attrs.value(QLatin1String("t")).toString();
        int cellRow = row;
        // A reference also moves the column counter: after "C3", a cell without one is taken as
        // column D. The cell's own reference decides its row here, even if it differs from the
        // enclosing <row>.
        if (ref.isEmpty()) {
            ++column;
        } else if (!parseCellName(ref, &cellRow, &column)) {
            return fail(why, QStringLiteral("cell reference \"%1\" at line %2").arg(ref).arg(x.lineNumber()));
        }
        // cellRow is still -1 when a cell without a reference comes before the first row.
        if (cellRow < 0 || column >= kMaxColumns)
            return fail(why, QStringLiteral("cell outside a row or beyond column %1 at line %2")
                                 .arg(columnName(kMaxColumns - 1))
                                 .arg(x.lineNumber()));
        QString value, inlineText;
        bool hasValue = false, hasInline = false;
        while (x.readNextStartElement()) {
            if (x.name() == QLatin1String("v")) {
                value = x.readElementText();
                hasValue = true;
            } else if (x.name() == QLatin1String("is")) {
                inlineText = readRichText(x);
                hasInline = true;
            } else {
                x.skipCurrentElement();
            }
        }
        // Leave before interpreting the value: a cell cut off by broken XML would otherwise be
        // reported as a bad number instead of a syntax error.
        if (x.hasError())
            break;
        const QString where = cellName(cellRow, column);
        QString text;
        if (type == QLatin1String("inlineStr")) {
            text = inlineText;
        } else if (!hasValue) {
            // A cell with only a format ends up with empty text, which the collector drops. This
            // is tested before the types below, so a shared-string cell without <v> is no error.
            text = hasInline ? inlineText : QString();
        } else if (type == QLatin1String("s")) {
            bool ok = false;
            // Indexes are 0-based: with 3 strings, 0 to 2 are valid.
            const int i = value.trimmed().toInt(&ok);
            if (!ok || i < 0 || i >= shared.size())
                return fail(why, QStringLiteral("cell %1: shared string %2 of %3").arg(where, value).arg(shared.size()));
            text = shared[i];
        } else if (type == QLatin1String("b")) {
            text = value.trimmed() == QLatin1String("0") ? QStringLiteral("FALSE") : QStringLiteral("TRUE");
        } else if (type == QLatin1String("str") || type == QLatin1String("e") || type == QLatin1String("d")) {
            // Only formula strings go through the escape decoding; error codes and dates are
            // passed on as written.
            text = type == QLatin1String("str") ? decodeEscapes(value) : value;
        } else if (type.isEmpty() || type == QLatin1String("n")) {
            bool ok = false;
            // An empty <v> fails here too, since it is not a number.
            const double d = value.trimmed().toDouble(&ok);
            if (!ok)
                return fail(why, QStringLiteral("cell %1: number \"%2\"").arg(where, value));
            // Going through double normalises the spelling: "1.50" becomes "1.5".
            text = numberText(d);
        } else {
            return fail(why, QStringLiteral("cell %1: unknown cell type \"%2\"").arg(where, type));
        }
        cells->set(cellRow, column, text);
    }
    if (x.hasError())
        return fail(why, xmlError(x));
    return true;
}

namespace {

// One element below <sheetData>, kept whole so that it can be written back.
struct Node
{
    QString name; // qualified, as in the file
    QXmlStreamAttributes attrs;
    QString text;
    QList<Node> children;
};

// Reads the element under the cursor with everything below it, calling itself for each child, and
// returns on the matching end tag. Attributes are taken first because they belong to the current
// token and are gone after the next read. Comments and processing instructions inside are not
// kept.
Node readNode(QXmlStreamReader& x)
{
    Node node;
    node.name = x.qualifiedName().toString();
    node.attrs = x.attributes();
    while (!x.atEnd()) {
        const auto token = x.readNext();
        if (token == QXmlStreamReader::StartElement)
            node.children << readNode(x);
        else if (token == QXmlStreamReader::Characters)
            node.text += x.text();
        else if (token == QXmlStreamReader::EndElement)
            break;
    }
    // Drops the indentation between child elements. An element without children keeps its blanks,
    // since they may be the actual text of a <t>.
    if (!node.children.isEmpty() && node.text.trimmed().isEmpty())
        node.text.clear();
    return node;
}

// Characters, each carriage return as a character reference: written as it
// is, every XML reader takes it (and CR LF) for a line feed.
void writeText(QXmlStreamWriter& w, const QString& text)
{
    int from = 0;
    // "a\rb" is written as "a", the reference, then "b"; the last stretch, or a text without
    // carriage returns, is written after the loop.
    for (int cr = text.indexOf(QChar('\r')); cr >= 0; from = cr + 1, cr = text.indexOf(QChar('\r'), from)) {
        w.writeCharacters(text.mid(from, cr - from));
        w.writeEntityReference(QStringLiteral("#13"));
    }
    w.writeCharacters(text.mid(from));
}

// Writes the tree back depth first, with an element's text ahead of its children. The names
// already carry their prefix, so no namespace handling is wanted from the writer.
void writeNode(QXmlStreamWriter& w, const Node& node)
{
    w.writeStartElement(node.name);
    w.writeAttributes(node.attrs);
    if (!node.text.isEmpty())
        writeText(w, node.text);
    for (const Node& child : node.children)
        writeNode(w, child);
    w.writeEndElement();
}

QString attr(const Node& node, const char* name)
{
    // A missing attribute comes back as an empty string, the same as one that is present but
    // empty.
    return node.attrs.value(QLatin1String(name)).toString();
}

// The attributes with `name` set to `value` (first when new), or removed when
// value is null.
QXmlStreamAttributes withAttr(const QXmlStreamAttributes& attrs, const QString& name, const QString& value)
{
    QXmlStreamAttributes result;
    bool done = false;
    for (const auto& a : attrs) {
        if (a.qualifiedName() == name) {
            // The test is for null, not empty: QString() removes the attribute, while an empty but
            // non-null string sets it to "". A replaced attribute keeps its position.
            if (!value.isNull())
                result.append(name, value);
            done = true;
        } else {
            result.append(a);
        }
    }
    if (!done && !value.isNull())
        result.prepend(QXmlStreamAttribute(name, value));
    return result;
}

bool hasChild(const Node& node, const char* local)
{
    for (const Node& child : node.children) {
        if (localName(QStringRef(&child.name)) == QLatin1String(local))
            return true;
    }
    return false;
}

struct Row
{
    Node node; // without its cells
    // Keyed by 0-based column, so cells are written from left to right whatever order they were
    // read or added in.
    std::map<int, Node> cells;
    QList<Node> others; // anything but cells (extension lists)
};

bool isNumber(const QVariant& v)
{
    // Bool is not listed because makeCell() gives it a cell type of its own. A string of digits is
    // not a number either and stays text.
    switch (static_cast<QMetaType::Type>(v.userType())) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// The cell for `value` at (row, column), keeping the format of the cell it
// replaces. False: the cell is left out (cleared, no format to keep).
bool makeCell(const QString& prefix, int row, int column, const QVariant& value, const Node* old, Node* cell)
{
    // The format index is all that is taken from the old cell; its type, value and formula are not
    // carried over.
    const QString style = old ? attr(*old, "s") : QString();
    cell->name = prefix + QLatin1String("c");
    cell->attrs.append(QStringLiteral("r"), cellName(row, column));
    if (!style.isEmpty())
        cell->attrs.append(QStringLiteral("s"), style);
    const auto child = [&](const char* name, const QString& text) {
        Node n;
        n.name = prefix + QLatin1String(name);
        n.text = text;
        return n;
    };
    if (value.isNull() || !value.isValid()) {
        // A cleared cell with a format is kept as an empty <c>, so its appearance stays; without
        // one there is nothing worth writing.
        return !style.isEmpty();
    } else if (value.userType() == QMetaType::Bool) {
        // The "t" attribute has to match the child: "b" with 0 or 1 in <v>, none for a number,
        // "inlineStr" with <is> for text.
        cell->attrs.append(QStringLiteral("t"), QStringLiteral("b"));
        cell->children << child("v", value.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
    } else if (isNumber(value) && std::isfinite(value.toDouble())) {
        // The shortest form that reads back the same double. Infinite and NaN values fail the test
        // above and go on to the text branch.
        cell->children << child("v", QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest));
    } else {
        const QString text = value.toString();
        if (text.isEmpty())
            return !style.isEmpty();
        // The text is stored in the cell itself, so the shared string table needs no new entry.
        cell->attrs.append(QStringLiteral("t"), QStringLiteral("inlineStr"));
        Node is = child("is", QString());
        Node t = child("t", encodeEscapes(text));
        // Without this mark, a program opening the file may drop blanks at the ends, turning " a"
        // into "a". The text is not empty here, so front() and back() are valid.
        if (text.front().isSpace() || text.back().isSpace())
            t.attrs.append(QStringLiteral("xml:space"), QStringLiteral("preserve"));
        is.children << t;
        cell->children << is;
    }
    return true;
}

} // namespace

bool updateSheetXml(const QByteArray& xml, const Rect& rect, const QList<QVariantList>& values, QByteArray* out,
                    bool* formulaDropped, QString* why)
{
    *formulaDropped = false;
    // Pass 1: the rows of <sheetData>.
    std::map<int, Row> rows;
    QString prefix; // of the worksheet's elements ("" or "x:")
    bool found = false;
    {
        QXmlStreamReader x(xml);
        // Names must stay as written, prefix included, because the nodes are written back from
        // them.
        x.setNamespaceProcessing(false);
        while (!x.atEnd() && !found) {
            if (x.readNext() != QXmlStreamReader::StartElement || localName(x.name()) != QLatin1String("sheetData"))
                continue;
            found = true;
            // The qualified name less its local part: "x:sheetData" leaves "x:". New rows and
            // cells need it to land in the same namespace as the old ones.
            prefix = x.qualifiedName().left(x.qualifiedName().size() - x.name().size()).toString();
            int row = -1;
            while (x.readNextStartElement()) {
                Node rowNode = readNode(x);
                if (localName(QStringRef(&rowNode.name)) != QLatin1String("row"))
                    continue; // nothing else belongs here
                const QString r = attr(rowNode, "r");
                if (r.isEmpty())
                    ++row;
                else if (!rowNumber(QStringRef(&r), &row))
                    return fail(why, QStringLiteral("row number \"%1\"").arg(r));
                if (row >= kMaxRows)
                    return fail(why, QStringLiteral("more than %1 rows").arg(kMaxRows));
                // Two <row> elements with the same number share one entry: their cells are merged,
                // and the later row's attributes win.
                Row& target = rows[row];
                int column = -1;
                for (const Node& child : rowNode.children) {
                    if (localName(QStringRef(&child.name)) != QLatin1String("c")) {
                        target.others << child;
                        continue;
                    }
                    const QString ref = attr(child, "r");
                    int cellRow = row;
                    if (ref.isEmpty())
                        ++column;
                    else if (!parseCellName(ref, &cellRow, &column) || cellRow != row)
                        return fail(why, QStringLiteral("cell reference \"%1\" in row %2").arg(ref).arg(row + 1));
                    if (column >= kMaxColumns)
                        return fail(why, QStringLiteral("a cell beyond column %1").arg(columnName(kMaxColumns - 1)));
                    Node cell = child;
                    // The reference is made explicit because a cell identified by its position
                    // alone would move once a neighbour is added or removed. Row numbers are fixed
                    // the same way below.
                    cell.attrs = withAttr(cell.attrs, QStringLiteral("r"), cellName(row, column));
                    target.cells[column] = cell;
                }
                // The cells now live in target.cells; left here as well, they would be written
                // twice.
                rowNode.children.clear();
                rowNode.attrs = withAttr(rowNode.attrs, QStringLiteral("r"), QString::number(row + 1));
                target.node = rowNode;
            }
        }
        if (x.hasError())
            return fail(why, xmlError(x));
        if (!found)
            return fail(why, QStringLiteral("no <sheetData> element"));
    }

    // The block of values over the rectangle.
    QStringList lostShared; // shared formulas whose first cell is overwritten
    for (int r = rect.top; r <= rect.bottom; ++r) {
        const int i = r - rect.top;
        // Creates an empty entry for a row the sheet does not have; its empty name is how the next
        // test recognises it.
        Row& row = rows[r];
        if (row.node.name.isEmpty()) {
            row.node.name = prefix + QLatin1String("row");
            row.node.attrs.append(QStringLiteral("r"), QString::number(r + 1));
        }
        // Its column span hint no longer holds.
        row.node.attrs = withAttr(row.node.attrs, QStringLiteral("spans"), QString());
        for (int c = rect.left; c <= rect.right; ++c) {
            const int j = c - rect.left;
            // Positions without a value are cleared, not left alone. With A1:C2 and a single row
            // of two values, C1 and A2:C2 are emptied. Values beyond the rectangle are ignored.
            const QVariant value = i < values.size() && j < values[i].size() ? values[i][j] : QVariant();
            const auto old = row.cells.find(c);
            const Node* oldCell = old == row.cells.end() ? nullptr : &old->second;
            if (oldCell && hasChild(*oldCell, "f")) {
                *formulaDropped = true;
                // The cell that defines a shared formula carries "ref"; the others only repeat its
                // "si". Remember that index, as those cells are about to lose their definition.
                for (const Node& f : oldCell->children) {
                    if (localName(QStringRef(&f.name)) == QLatin1String("f") && !attr(f, "ref").isEmpty() &&
                        attr(f, "t") == QLatin1String("shared"))
                        lostShared << attr(f, "si");
                }
            }
            // Built apart from the map, because oldCell still points at the entry that is about to
            // be replaced.
            Node cell;
            if (makeCell(prefix, r, c, value, oldCell, &cell))
                row.cells[c] = cell;
            else if (oldCell)
                row.cells.erase(old);
        }
        // A single attribute means only "r" is left, so the row says nothing. A row with a height
        // or format is kept. The reference `row` is invalid after the erase.
        if (row.cells.empty() && row.others.isEmpty() && row.node.attrs.size() == 1)
            rows.erase(r);
    }

    // A shared formula is written out once, in its first cell; the cells
    // that share it keep their last values as plain values.
    if (!lostShared.isEmpty()) {
        // The whole sheet is searched, since cells outside the rectangle may share the formula.
        // Their <v> stays and becomes a plain value.
        for (auto& row : rows) {
            for (auto& cell : row.second.cells) {
                QList<Node>& children = cell.second.children;
                // Goes backwards so that removing an entry does not shift those still to be looked
                // at.
                for (int k = children.size() - 1; k >= 0; --k) {
                    if (localName(QStringRef(&children[k].name)) == QLatin1String("f") &&
                        attr(children[k], "t") == QLatin1String("shared") && lostShared.contains(attr(children[k], "si")))
                        children.removeAt(k);
                }
            }
        }
    }

    // The used range for <dimension>.
    int top = kMaxRows, left = kMaxColumns, bottom = -1, right = -1;
    for (const auto& row : rows) {
        for (const auto& cell : row.second.cells) {
            // Cells with only a format do not count, just as CellCollector ignores them when
            // reading.
            if (!hasChild(cell.second, "v") && !hasChild(cell.second, "is"))
                continue;
            top = std::min(top, row.first);
            bottom = std::max(bottom, row.first);
            left = std::min(left, cell.first);
            right = std::max(right, cell.first);
        }
    }
    // bottom is still -1 when no cell has a value. Otherwise a single cell gives "B2" and a block
    // "B2:D9".
    const QString dimension = bottom < 0 ? QStringLiteral("A1")
                              : top == bottom && left == right
                                  ? cellName(top, left)
                                  : cellName(top, left) + QLatin1Char(':') + cellName(bottom, right);

    // Pass 2: the part copied token by token, <sheetData> and <dimension> new.
    out->clear();
    QXmlStreamReader x(xml);
    x.setNamespaceProcessing(false);
    QXmlStreamWriter w(out);
    while (!x.atEnd()) {
        const auto token = x.readNext();
        // Stops before a broken token is copied; the error is reported after the loop.
        if (token == QXmlStreamReader::Invalid)
            break;
        // <dimension> comes before <sheetData> in a worksheet, so the new range had to be known
        // before this pass began. A sheet without the element does not get one.
        if (token == QXmlStreamReader::StartElement && localName(x.name()) == QLatin1String("dimension")) {
            w.writeStartElement(x.qualifiedName().toString());
            w.writeAttributes(withAttr(x.attributes(), QStringLiteral("ref"), dimension));
            w.writeEndElement();
            // Passes over the old content up to its end tag, which must not be copied because the
            // writer has already closed the element.
            x.skipCurrentElement();
        } else if (token == QXmlStreamReader::StartElement && localName(x.name()) == QLatin1String("sheetData")) {
            w.writeStartElement(x.qualifiedName().toString());
            w.writeAttributes(x.attributes());
            for (const auto& row : rows) {
                // Works on a copy of the row, so its cells are joined in for writing only. They go
                // ahead of the other children, as the format puts extension lists last.
                Node node = row.second.node;
                for (const auto& cell : row.second.cells)
                    node.children << cell.second;
                node.children << row.second.others;
                writeNode(w, node);
            }
            w.writeEndElement();
            x.skipCurrentElement();
        } else {
            copyToken(x, w);
        }
    }
    // On failure *out may hold the part written so far, so it is usable only when the result is
    // true.
    if (x.hasError())
        return fail(why, xmlError(x));
    return true;
}

} // namespace sheet
} // namespace compat
