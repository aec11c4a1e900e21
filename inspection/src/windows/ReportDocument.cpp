// ReportWriter::GenerateWord: the report as Word-flavoured HTML, blocks
// joined without line breaks.
#include "patrolcore/ReportWriter.h"

#include "patrolcore/FeatureQueries.h"
#include "patrolcore/KoGeometry.h"
#include "patrolcore/ParaSet.h"

#include <earth/SpatialReference.h>

#include <QDate>

namespace {

// Opens html, body and one div, which kEnd closes; everything GenerateWord adds lies between the
// two. The block in the conditional comment is read by Word alone (print view, layout
// compatibility); other HTML readers skip it as a comment.
const char* const kHead =
    "<html xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
    "xmlns:w=\"urn:schemas-microsoft-com:office:word\" "
    "xmlns:m=\"http://schemas.microsoft.com/office/2004/12/omml\" xmlns=\"http://www.w3.org/TR/REC-html40\">"
    // The file is GBK: say so, or a reader in another locale guesses wrong.
    "<head><meta http-equiv=Content-Type content=\"text/html; charset=gbk\"></head>"
    "<!--[if gte mso 9]><xml><w:WordDocument><w:View>Print</w:View><w:TrackMoves>false</w:TrackMoves>"
    "<w:TrackFormatting/><w:ValidateAgainstSchemas/><w:SaveIfXMLInvalid>false</w:SaveIfXMLInvalid>"
    "<w:IgnoreMixedContent>false</w:IgnoreMixedContent>"
    "<w:AlwaysShowPlaceholderText>false</w:AlwaysShowPlaceholderText><w:DoNotPromoteQF/>"
    "<w:LidThemeOther>EN-US</w:LidThemeOther><w:LidThemeAsian>ZH-CN</w:LidThemeAsian>"
    "<w:LidThemeComplexScript>X-NONE</w:LidThemeComplexScript><w:Compatibility><w:BreakWrappedTables/>"
    "<w:SnapToGridInCell/><w:WrapTextWithPunct/><w:UseAsianBreakRules/><w:DontGrowAutofit/>"
    "<w:SplitPgBreakAndParaMark/><w:DontVertAlignCellWithSp/><w:DontBreakConstrainedForcedTables/>"
    "<w:DontVertAlignInTxbx/><w:Word11KerningPairs/><w:CachedColBalance/><w:UseFELayout/></w:Compatibility>"
    "<w:BrowserLevel>MicrosoftInternetExplorer4</w:BrowserLevel><m:mathPr><m:mathFont m:val=\"Cambria Math\"/>"
    "<m:brkBin m:val=\"before\"/><m:brkBinSub m:val=\"--\"/><m:smallFrac m:val=\"off\"/><m:dispDef/>"
    "<m:lMargin m:val=\"0\"/><m:rMargin m:val=\"0\"/><m:defJc m:val=\"centerGroup\"/>"
    "<m:wrapIndent m:val=\"1440\"/><m:intLim m:val=\"subSup\"/><m:naryLim m:val=\"undOvr\"/></m:mathPr>"
    "</w:WordDocument></xml><![endif]-->"
    "<body lang=ZH-CN style='tab-interval:21.0pt;text-justify-trim:punctuation'>"
    "<div class=Section1 style='layout-grid:15.6pt'>";
const char* const kEnd = "\t</div>\t</body>\t</html>";

// The font names carry double quotes, so every template that takes this text must put it in a
// style attribute with single quotes; in double quotes the attribute would end at the first font
// name.
const char* const kSong = "font-family:宋体;mso-ascii-font-family:\"Times New Roman\";"
                          "mso-hansi-font-family:\"Times New Roman\"";
const char* const kSongCambria = "font-family:宋体;mso-ascii-font-family:Cambria;mso-hansi-font-family:Cambria";

QString blankTitle()
{
    return "<p class=MsoTitle style='mso-outline-level:body'><span lang=EN-US><o:p>&nbsp;</o:p></span></p>";
}

// indented wins over centred: it replaces the whole attribute text instead of adding to it.
QString blank(bool centred = false, bool indented = false)
{
    QString style = centred ? " align=center style='text-align:center'" : "";
    if (indented)
        style = " style='text-indent:24.0pt'";
    return "<p class=MsoNormal" + style + "><span lang=EN-US><o:p>&nbsp;</o:p></span></p>";
}

QString pageBreak()
{
    return "<span lang=EN-US style='font-size:12.0pt;line-height:125%;font-family:\"Times New Roman\",serif;"
           "mso-fareast-font-family:宋体'><br clear=all style='page-break-before:always'></span>";
}

// The value is escaped, the label goes in as it is, so labels must be plain text or valid markup.
// The one arg() call with three texts fills all places in a single pass, so a station name that
// contains "%1" is printed unchanged.
QString labelLine(const QString& label, const QString& value)
{
    return QString("<p class=MsoNormal align=center style='text-align:center'><span style='%1'>%2%3</span></p>")
        .arg(kSong, label, value.toHtmlEscaped());
}

QString heading(const QString& text)
{
    return QString("<h2><span style='%1'>%2</span></h2>").arg(kSongCambria, text);
}

// The first arg() uses up %1; the second call then fills the lowest places left, %2 to %4, in
// order. The number comes before a text that starts with its own "、", so numbered(1, "、异常信息")
// reads "1、异常信息".
QString numbered(int number, const QString& text, bool bookmark = false)
{
    return QString("<p class=MsoNormal><span lang=EN-US>%1</span><span style='%2'>%3%4</span></p>")
        .arg(number)
        .arg(kSong, text, bookmark ? "<a name=\"_GoBack\"></a>" : "");
}

QString lead()
{
    return QString("<p class=MsoNormal style='text-indent:24.0pt'><span style='%1'>详细情况如下表所示。</span></p>")
        .arg(kSong);
}

// The title is optional: the tables' captions give only kind and number, the figures' captions add
// a title in a span of its own.
QString caption(const QString& kind, const QString& number, const QString& title = QString())
{
    QString p = QString("<p class=MsoNormal align=center style='text-align:center'><span style='%1'>%2</span>"
                        "<span lang=EN-US>%3</span>")
                    .arg(kSong, kind, number);
    if (!title.isEmpty())
        p += QString("<span style='%1'>%2</span>").arg(kSong, title);
    return p + "</p>";
}

// Leaves the table open after its title row; the caller appends the rows and the closing tag. The
// titles are not escaped.
QString tableStart(const QStringList& titles, int padding = 6)
{
    QString t = QString("<table width=\"500\" border=\"1\" cellspacing=\"1\" cellpadding=\"%1\" bgcolor=\"white\" "
                        "align=\"center\"><tr>")
                    .arg(padding);
    for (const QString& title : titles)
        t += "<th>" + title + "</th>";
    return t + "</tr>";
}

// Data cells are th elements like the titles. The text is escaped here, so a name or attribute
// holding "<" or "&" can't break the table, and callers must not escape it a second time.
QString cell(const QString& text)
{
    return QString("<th>%1</th>").arg(text.toHtmlEscaped());
}

QString cell(const std::string& text)
{
    return cell(QString::fromStdString(text));
}

// digits counts significant digits, not decimals, and large values turn to exponent form: with 6
// digits 123456.7 gives "123457" and 1234567 gives "1.23457e+06".
QString g(double v, int digits)
{
    return QString::number(v, 'g', digits);
}

// Ten significant digits leave seven decimals for a longitude of 100 degrees or more and eight
// below that: 116.39123456 becomes 116.3912346. The x value comes first, as the column title (L,B)
// asks.
QString lonLat(const osg::Vec3d& p)
{
    return g(p.x(), 10) + "," + g(p.y(), 10);
}

// The patch centre in the geographic system of `projection`; empty when the
// projection gives no spatial reference or the point does not convert.
QString geographic(const std::string& projection, const double centre[2])
{
    const earth::SpatialReference* srs = projection.empty() ? nullptr : earth::SpatialReference::get(projection, "");
    osg::Vec3d out;
    // The order of the tests matters: each one guards the pointer the next one uses, and
    // transform() fills out only when both systems exist.
    if (!srs || !srs->getGeographicSRS() || !srs->transform(osg::Vec3d(centre[0], centre[1], 0),
                                                            srs->getGeographicSRS(), out))
        return QString();
    return lonLat(out);
}

} // namespace

// Builds the whole report in one string: title page, pipeline basics, flight data, then a table of
// patches for each observation and the tables of the project's special objects. OutputReportWord
// stores the string as a GBK file, OutputReportPDF lays the same string out as HTML, so a change
// here shows in both. items is not const because readclassfi() is called on each of its elements.
QString ReportWriter::GenerateWord(std::vector<Ko_StationItem>& items)
{
    const bool longPipeline = m_kind == LongPipeline;
    std::string flightUnit, reportUnit;
    // Without a current ParaSet both units stay empty and their lines show only the label.
    if (ParaSet* para = ParaSet::Current()) {
        flightUnit = para->para.strfly;
        reportUnit = para->para.strreport;
    }

    QString doc = kHead;
    doc += blankTitle() + blankTitle();
    doc += QString("<p class=MsoTitle align=center style='text-align:center'><span lang=EN-US>XX-XX</span>"
                   "<span style='%1'>管道无人机巡检报告</span></p>")
               .arg(kSongCambria);
    doc += blank() + blank() + blank();
    doc += labelLine("飞行单位：", QString::fromStdString(flightUnit));
    doc += labelLine("报告编写单位：", QString::fromStdString(reportUnit));
    doc += labelLine("报告时间：", QDate::currentDate().toString("yyyy-MM-dd"));
    doc += blank(true) + pageBreak() + blank(true);

    doc += heading("一、巡检管段基础信息");
    doc += numbered(1, "、管段名称：") + numbered(2, "、管道里程：");
    doc += numbered(3, longPipeline ? "、沿线站点（阀室）" : "、沿线站点（测站）");
    doc += blank() + caption("图", "1-1 ", "管道走向图") + pageBreak();

    doc += heading("二、飞行数据");
    doc += numbered(1, "、飞行日期：") + numbered(2, "、航线数据（包括带宽、航线数等）：");
    doc += blank() + caption("图", "2-1 ", "无人机巡检航线图");
    doc += numbered(3, "、相机参数：") + numbered(4, "、地表分辨率：") + pageBreak();

    doc += heading("三、检查结果");
    doc += numbered(1, "、异常信息") + lead() + caption("表", "3-1 ");
    std::string areaProjection;  // the last station found: the special tables' areas
    for (Ko_StationItem& item : items) {
        item.readclassfi();
        Ko_StationBase station;
        bool found = false;
        // The parent's kind depends on the project: 5 for the long pipeline, 29 for the oilfield.
        // Each is read into its own type, then reduced to the common base, whose name and
        // projection are all the report needs.
        if (longPipeline) {
            Ko_Station s;
            found = item.GetParent(5, s);
            station = s;
        } else {
            Ko_OilStation s;
            found = item.GetParent(29, s);
            station = s;
        }
        // When no station is found the item is still reported: its title is "-" and the date, and
        // geographic() returns an empty coordinate for each patch because the projection is empty.
        const std::string projection = found ? station.projection : std::string();
        if (found)
            areaProjection = projection;
        doc += labelLine("测站：", QString::fromStdString((found ? station.name : std::string()) + "-" +
                                                         item.obdata.ToQString()));
        doc += tableStart({"序号", "坐标(L,B)", "面积(m2)", "距离(m)", "备注"});
        const std::vector<SdiffData>& patches = item.diff.diffdatas;
        for (size_t i = 0; i < patches.size(); ++i) {
            const SdiffData& p = patches[i];
            if (!p.valid)
                continue;
            // The row number is the patch's place in the full list, so skipped patches leave gaps:
            // with the second of three invalid, the rows are 1 and 3.
            doc += "<tr>" + cell(QString::number(i + 1)) + cell(geographic(projection, p.center)) +
                   cell(g(p.area, 6)) + cell(g(p.bufferdis, 6)) + cell(p.attri) + "</tr>";
        }
        doc += "</table>" + blank();
    }

    // Built once for all the distance columns below.
    const GeoPolyline line(FeatureQueries::GetLine());
    int number = 2;
    if (longPipeline) {
        // The long pipeline counts on from here: number++ prints 2 for this section and leaves 3
        // for the special points, and number + 1 gives 4 for the special areas.
        doc += numbered(number++, "、高后果区", true) + lead() + caption("表", "3-2");
        doc += tableStart({"名称", "坐标(L,B)", "面积(m2)", "距离(m)", "等级", "属性"});
        // coor is printed as stored, without the conversion the patches go through in
        // geographic(). The area is computed in areaProjection, which is still empty if no
        // observation had a station.
        for (Special_Polygon& s : FeatureQueries::GetAllPolygons())
            doc += "<tr>" + cell(s.name) + cell(lonLat(s.coor)) + cell(g(s.GetArea(areaProjection), 6)) +
                   cell(g(LineDistance(s, line), 4)) + cell(g(s.m_level, 4)) + cell(s.attri) + "</tr>";
        doc += "</table>" + blank();
    } else {
        doc += blank();
        number = 3;  // the oilfield report numbers both special sections 3
    }

    doc += numbered(number, "、特殊点", true) + lead() + caption("表", "3-3");
    doc += tableStart({"名称", "坐标(L,B)", "距离(m)", "属性"}, 3);
    for (Special_Point& s : FeatureQueries::GetAllPoints())
        doc += "<tr>" + cell(s.name) + cell(lonLat(s.coor)) + cell(g(LineDistance(s, line), 4)) + cell(s.attri) +
               "</tr>";
    doc += "</table>" + blank();

    doc += numbered(longPipeline ? number + 1 : number, "、特殊面", true) + lead() + caption("表", "3-4");
    doc += tableStart({"名称", "坐标(L,B)", "面积(m2)", "距离(m)", "属性"});
    for (Special_Area& s : FeatureQueries::GetAllAreas())
        doc += "<tr>" + cell(s.name) + cell(lonLat(s.coor)) + cell(g(s.GetArea(areaProjection), 6)) +
               cell(g(LineDistance(s, line), 4)) + cell(s.attri) + "</tr>";
    doc += "</table>" + blank(false, true) + blank();
    return doc + kEnd;
}

// A node with a route of its own (kmzstr set) gives its distance through GetLineDis(); the others
// are measured from coor to the project's line, which the caller builds once and passes in.
double ReportWriter::LineDistance(Ko_BasicNode& node, const GeoPolyline& line)
{
    if (!node.kmzstr.empty())
        return node.GetLineDis();
    return line.DistanceTo(node.coor.x(), node.coor.y());
}
