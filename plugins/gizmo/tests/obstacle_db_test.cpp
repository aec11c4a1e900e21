// The obstacle table against MariaDB, read back with the `mariadb` client:
// "%.6g" storage, names refused before SQL, categories renamed, appends in
// one transaction; the dock's table (19 captions, no class_id), its
// spreadsheet export read by openpyxl and LibreOffice, import of openpyxl
// sheets (a used range starting at C3; a partial export and a damaged file
// refused with the table unchanged), a failed hand drawing removing its
// row; the category window's save; the statistics pie from a grab.
#include "JKClusterForm.h"
#include "ObstacleTable.h"
#include "PieLayout.h"
#include "clusterClass_color.h"
#include "draw_pie.h"
#include "localmariadb.h"
#include "screenboxes.h"
#include "screenfiles.h"

#include <engine/Console.h>
#include <engine/ICommand.h>
#include <engine/IEngineContext.h>
#include <engine/MessageCenter.h>

#include <pyrun.h>

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLibrary>

#include <set>
#include <QProcess>
#include <QPushButton>
#include <QSqlError>
#include <QSqlTableModel>
#include <QTableView>

using namespace gizmo;

namespace {

// One server handle for the whole program, fetched during static initialisation, before any test
// runs. The helpers and tests that touch the database use it without a null check.
LocalMariaDb* const g_server = LocalMariaDb::environment();

// Drops and recreates the database on each call, so a test starts from the bare tables of the
// schema script whatever ran before. A failure here is recorded with EXPECT only: the caller still
// gets a connection back, perhaps a closed one.
QSqlDatabase openDatabase()
{
    const QString name = LocalMariaDb::databaseFor();
    const char* src = std::getenv("SUITE_SOURCE_DIR");
    // Without SUITE_SOURCE_DIR the script is looked up relative to the working directory.
    const QString schema = phototest::readFile(std::string(src ? src : ".") + "/scripts/schema/clearance.sql").c_str();
    bool ok = false;
    QString error;
    // The name goes into the SQL unquoted, so it has to be a plain identifier. The USE matters:
    // this call passes no database, and the schema's statements would otherwise have none to run
    // in.
    g_server->query("DROP DATABASE IF EXISTS " + name + "; CREATE DATABASE " + name +
                        " DEFAULT CHARSET utf8mb4; USE " + name + ";\n" + schema,
                    &ok, &error);
    EXPECT_TRUE(ok) << error.toStdString();
    // The connection is named after the database and reused when it exists, because addDatabase
    // with a name already in use replaces the old connection. The `false` keeps Qt from opening it
    // before host, port and login are set below.
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                   : QSqlDatabase::addDatabase("QMYSQL", name);
    db.setHostName(g_server->host());
    db.setPort(g_server->port());
    db.setUserName(g_server->adminUser());
    db.setPassword(g_server->adminPassword());
    db.setDatabaseName(name);
    EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
    return db;
}

// Gives one string per result row, columns separated by tabs and SQL NULL as the word NULL. Errors
// are dropped, so a failed statement shows up only as a mismatch in the caller's expectation. The
// read bypasses the Qt connection under test and therefore sees only what that connection has
// committed.
QStringList rows(const QString& sql)
{
    return g_server->query(sql, nullptr, nullptr, LocalMariaDb::databaseFor());
}

// The engine context of the platform with this database and analysis.
e3d::IEngineContext* context(const QSqlDatabase& db, const QString& analysis)
{
    e3d::IEngineContext::InitContext();
    e3d::IEngineContext* c = e3d::IEngineContext::Instance();
    c->SetDatabase(db);
    c->SetProjectName(analysis);
    return c;
}

// File choosers answered with `file` ("" cancels) and message boxes with
// their first button ("确定", Qt's "Yes" to replace a file), both on the
// screen; what the boxes said ("title/text") kept.
struct Answers
{
    screenboxes::Clicker clicker;
    QStringList boxes() const { return clicker.titledTexts("/"); }
    screenfiles::Chooser chooser;
    // Read anew each time a chooser opens, so a test sets it just before the action that asks for
    // a file.
    QString file;
    Answers()
    {
        // The lambda holds `this`, so an Answers object must stay where it was built and outlive
        // the dialogs it answers.
        chooser.answerBy([this](const screenfiles::Asked&) { return file; });
    }
};

std::string dirFor(const char* name)
{
    return phototest::freshDir(std::string("gizmo_obstacle_db_") + name);
}

// Adds rows with ids 1 to n, alternating between two kinds. With n = 4 the categories are k0, k1,
// k0, k1, the areas 100 to 103 and the class ids NULL, 3, NULL, 3; only the even ids can therefore
// be renamed through class_define. The ids must be free and n at least 1, since an empty VALUES
// list is no valid SQL.
void seed(const QString& table, int n)
{
    QString sql = "INSERT INTO " + table + " (id, airport_name, cluster_class, Ultrahigh, centerPt_x, centerPt_y, "
                                           "centerPt_z, Area, class_id) VALUES ";
    for (int i = 0; i < n; ++i)
        sql += QString("%1(%2, '机场', 'k%3', '1.5', '116.39', '39.9', '50', '%4', %5)")
                   .arg(i ? "," : "")
                   .arg(i + 1)
                   .arg(i % 2)
                   .arg(100 + i)
                   .arg(i % 2 ? "3" : "NULL");
    bool ok = false;
    QString error;
    g_server->query(sql, &ok, &error, LocalMariaDb::databaseFor());
    // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
    ASSERT_TRUE(ok) << error.toStdString();
}

} // namespace

TEST(ObstacleTableDb, StoresSixDigitsAndRefusesBadNames)
{
    QSqlDatabase db = openDatabase();
    ObstacleTable table(db, "机场一号");
    QString why;
    ASSERT_TRUE(table.create(&why)) << why.toStdString();
    ASSERT_TRUE(table.insertObstacle(7, "一分部", "机场", "二级", "军用", 60.25f, 116.3971234f, 39.9087654f, 52.75f,
                                     2345678.0f, 3.5f, "", "内水平面", 3, &why))
        << why.toStdString();
    // Six significant digits, not six decimals: 39.9087654 becomes 39.9088, 52.75 stays as it is,
    // and 2345678 has seven digits before the point and so turns into 2.34568e+06.
    EXPECT_EQ(rows("SELECT centerPt_x, centerPt_y, centerPt_z, Area, class_id FROM `机场一号_table`"),
              QStringList{"116.397\t39.9088\t52.75\t2.34568e+06\t3"});
    // create on a table holding rows empties it
    ASSERT_TRUE(table.create(&why));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM `机场一号_table`"), QStringList{"0"});

    // A quote, a space, a backtick, a dot and an empty name: the characters that would end or
    // split an identifier in SQL, and the case with no name at all.
    for (const QString& bad : {QString("a'b"), QString("a b"), QString("x`y"), QString("a.b"), QString("")}) {
        ObstacleTable refused(db, bad);
        EXPECT_FALSE(refused.valid()) << bad.toStdString();
        EXPECT_FALSE(refused.create(&why)) << bad.toStdString();
        EXPECT_FALSE(why.isEmpty());
        EXPECT_FALSE(refused.removeRow(1, &why));
    }
    // jk_result, class_define, test_table and 机场一号_table: nothing more
    EXPECT_EQ(rows("SELECT COUNT(*) FROM information_schema.TABLES WHERE table_schema = DATABASE()"),
              QStringList{"4"});
}

TEST(ObstacleTableDb, CategoriesAndAppendsInOneTransaction)
{
    QSqlDatabase db = openDatabase();
    ObstacleTable table(db, "cat");
    ASSERT_TRUE(table.create());
    seed("cat_table", 4);
    // The doubled quote is SQL's escape, so the stored name holds one apostrophe, which the
    // renaming has to carry through its own SQL intact. No row has code 9, so the second
    // definition must change nothing.
    g_server->query("INSERT INTO class_define VALUES ('工地''吊车', 3), ('无', 9)", nullptr, nullptr,
                    LocalMariaDb::databaseFor());
    QString why;
    ASSERT_TRUE(table.renameCategories(&why)) << why.toStdString();
    // Rows 2 and 4 carry class_id 3 and take the new name; rows 1 and 3 have NULL there and keep
    // theirs.
    EXPECT_EQ(rows("SELECT cluster_class FROM cat_table ORDER BY id"),
              (QStringList{"k0", "工地'吊车", "k0", "工地'吊车"}));
    EXPECT_EQ(table.nextId(), 5);
    // The 19 columns the dock shows plus class_id.
    EXPECT_EQ(table.columnCount(), 20);
    // The first argument is the obstacle's id, not a row position: position 2 would be id 3, whose
    // category is still k0. Index 5 is cluster_class.
    EXPECT_EQ(table.rowTexts(2, 19).value(5), "工地'吊车");

    QStringList good, bad;
    for (int c = 0; c < 19; ++c) {
        good << QString("g%1").arg(c);
        bad << QString("b%1").arg(c);
    }
    bad[9] = QString(40, 'x'); // longer than building_high holds
    QList<int> ids;
    // The good row comes first on purpose: its insert can succeed before the second fails, so the
    // unchanged count of 4 below shows that it was rolled back.
    EXPECT_FALSE(table.appendRows({good, bad}, &ids, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(rows("SELECT COUNT(*) FROM cat_table"), QStringList{"4"});
    ASSERT_TRUE(table.appendRows({good, good}, &ids, &why)) << why.toStdString();
    // Ids continue from the highest one in the table, so the failed attempt leaves no gap. The
    // rows' own first cell, "g0", is ignored.
    EXPECT_EQ(ids, (QList<int>{5, 6}));
    // Column 18 is Area, the last of the 19 texts; class_id is not among them and stays NULL.
    EXPECT_EQ(rows("SELECT id, unit_name, Area, class_id FROM cat_table WHERE id > 4 ORDER BY id"),
              (QStringList{"5\tg1\tg18\tNULL", "6\tg1\tg18\tNULL"}));
}

namespace {


std::string py(const std::string& dir, const std::string& body)
{
    return phototest::python(dir, "import openpyxl\n" + body);
}

// The table in the form the sheets are compared with: the dock's 19 columns in the dock's order,
// without class_id, tab-separated. NULL becomes empty text because an empty cell reads back that
// way; the replacement covers the whole dump, so test data must not contain the word NULL.
QString tableDump(const QString& table)
{
    return rows("SELECT id, unit_name, airport_name, airport_level, airport_class, cluster_class, cluster_name, "
                "building_unit, building_history, building_high, Ultrahigh, Ultrahigh_attribute, jkPosition, "
                "jk_plain, distance, centerPt_x, centerPt_y, centerPt_z, Area FROM " + table + " ORDER BY id")
        .join('\n')
        .replace("NULL", "");
}

} // namespace

TEST(ObstacleDock, ExportsAndImportsSpreadsheets)
{
    QSqlDatabase db = openDatabase();
    context(db, "dock");
    ASSERT_TRUE(ObstacleTable(db, "dock").create());
    seed("dock_table", 5);
    Answers answers;
    const std::string dir = dirFor("sheets");
    JKClusterForm form;
    form.loadResultTable();
    ASSERT_NE(form.model(), nullptr);
    // class_id is the twentieth column of the table and is not shown.
    ASSERT_EQ(form.model()->columnCount(), 19);
    for (int c = 0; c < 19; ++c)
        EXPECT_EQ(form.model()->headerData(c, Qt::Horizontal).toString(), obstacleCaptions()[c]);
    EXPECT_EQ(obstacleCaptions()[9], "建设高度");
    EXPECT_EQ(queryCaptions()[9], " 建设高度"); // the query window's own

    // A full export, read by openpyxl and by LibreOffice.
    answers.file = QString::fromStdString(dir + "/all.xlsx");
    ASSERT_TRUE(form.saveColumnsToExcel());
    ASSERT_EQ(answers.chooser.asked().size(), 1);
    EXPECT_EQ(answers.chooser.asked()[0].title, "选择障碍物输出路径");
    EXPECT_EQ(answers.chooser.asked()[0].filters, QStringList{"Microsoft Office 2007 (*.xlsx)"});
    EXPECT_TRUE(answers.chooser.asked()[0].save);
    EXPECT_EQ(answers.boxes(), QStringList{"保存障碍物提示对话框/保存完成"});
    const QString dump = tableDump("dock_table");
    const std::string sheet = py(dir, "ws = openpyxl.load_workbook(D + '/all.xlsx').worksheets[0]\n"
                                      "for r in ws.iter_rows(values_only=True):\n"
                                      "    print('\\t'.join('' if v is None else str(v) for v in r))\n");
    QStringList lines = QString::fromStdString(sheet).split('\n');
    // The captions and the five seeded rows. The captions are taken off next, so that the rest can
    // be compared with the dump as one text.
    ASSERT_EQ(lines.size(), 6) << sheet;
    EXPECT_EQ(lines.takeFirst(), obstacleCaptions().join('\t'));
    EXPECT_EQ(lines.join('\n'), dump);
    // This second reader is optional: where LibreOffice is not installed the openpyxl check stands
    // alone.
    if (QFile::exists("/usr/bin/soffice")) {
        QProcess office;
        // A profile inside the test's folder keeps the conversion apart from the user's settings
        // and from an office already running. The filter numbers ask for tab as separator, the
        // double quote as text delimiter and UTF-8, which is what the comparison below expects.
        office.start("/usr/bin/soffice",
                     {"-env:UserInstallation=file://" + QString::fromStdString(dir) + "/profile", "--headless",
                      "--convert-to", "csv:Text - txt - csv (StarCalc):9,34,76", "--outdir",
                      QString::fromStdString(dir), answers.file});
        ASSERT_TRUE(office.waitForFinished(120000));
        QFile csv(QString::fromStdString(dir) + "/all.csv");
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << office.readAll().toStdString();
        QStringList csvLines = QString::fromUtf8(csv.readAll()).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(csvLines.size(), 6);
        EXPECT_EQ(csvLines.first().trimmed(), obstacleCaptions().join('\t'));
        EXPECT_EQ(csvLines.mid(1).join('\n').remove('\r'), dump);
    }

    // Into a workbook of two sheets: the second stays.
    py(dir, "wb = openpyxl.Workbook(); wb.active['A1'] = 'old'; wb.create_sheet('second')['B2'] = 'keep'\n"
            "wb.save(D + '/two.xlsx')\n");
    answers.file = QString::fromStdString(dir + "/two.xlsx");
    // Forgets the first export's box, so the list below holds this export's two boxes and nothing
    // else.
    answers.clicker.clear();
    ASSERT_TRUE(form.saveColumnsToExcel());
    // The chooser's own question before the file is replaced.
    EXPECT_EQ(answers.boxes(), QStringList({"选择障碍物输出路径/two.xlsx already exists.\nDo you want to replace it?",
                                            "保存障碍物提示对话框/保存完成"}))
        << answers.boxes().join("\n").toStdString();
    // The first sheet's 'old' has given way to the first caption, while the second sheet is
    // untouched.
    EXPECT_EQ(py(dir, "wb = openpyxl.load_workbook(D + '/two.xlsx')\n"
                      "print(wb.sheetnames[1], wb.worksheets[1]['B2'].value, wb.worksheets[0]['A1'].value)\n"),
              "second keep 序号");

    // A sheet whose used range starts at C3 imports its rows with new ids.
    py(dir, "wb = openpyxl.Workbook(); ws = wb.active\n"
            "caps = ['c%d' % i for i in range(19)]\n"
            "for i, v in enumerate(caps): ws.cell(row=3, column=3 + i, value=v)\n"
            "row = ['99', '单位', '机场', '二级', '军用', '未分类', '塔', '建设', '2001', '80', '4.5', '', '内水平面',"
            " '', '', '116.4', '39.9', '60', '321']\n"
            "for i, v in enumerate(row): ws.cell(row=4, column=3 + i, value=v)\n"
            "wb.save(D + '/c3.xlsx')\n");
    // A folder that no file here lies in, so the check after the import can only pass if the
    // import itself stored the new one.
    e3d::IEngineContext::Instance()->SetLastFolder("/previous");
    answers.file = QString::fromStdString(dir + "/c3.xlsx");
    // The sheet's captions are c0 to c18, so the import does not depend on the caption texts.
    ASSERT_TRUE(form.readExceltoDB());
    EXPECT_EQ(answers.chooser.asked().last().title, "导入Excel文件");
    EXPECT_EQ(answers.chooser.asked().last().filters, QStringList{"Excel (*.xlsx *.xls)"});
    EXPECT_FALSE(answers.chooser.asked().last().save);
    EXPECT_EQ(answers.boxes().last(), "结束/成功导入障碍物信息");
    // The sheet's own id 99 is dropped; the row follows the five seeded ones as 6.
    EXPECT_EQ(rows("SELECT id, unit_name, cluster_name, Ultrahigh, Area, class_id FROM dock_table WHERE id = 6"),
              QStringList{"6\t单位\t塔\t4.5\t321\tNULL"});
    EXPECT_EQ(e3d::IEngineContext::Instance()->GetLastFolder(), QString::fromStdString(dir));
    EXPECT_EQ(form.model()->rowCount(), 6);

    // Refused, with the table as it was: a partial export fed back, a
    // damaged workbook, a cancelled dialog (the last folder kept).
    const QString before = tableDump("dock_table");
    // The Columns flag widens one cell to its whole column. Column 5 is selected before column 2,
    // and the export keeps that order: A1 holds the category caption and B1 the airport's. A1:B7
    // is one caption row and six obstacles.
    form.tableView()->selectionModel()->select(form.model()->index(0, 5),
                                               QItemSelectionModel::Select | QItemSelectionModel::Columns);
    form.tableView()->selectionModel()->select(form.model()->index(0, 2),
                                               QItemSelectionModel::Select | QItemSelectionModel::Columns);
    answers.file = QString::fromStdString(dir + "/partial.xlsx");
    ASSERT_TRUE(form.saveColumnsToExcel());
    EXPECT_EQ(py(dir, "ws = openpyxl.load_workbook(D + '/partial.xlsx').worksheets[0]\n"
                      "print(ws.dimensions, ws['A1'].value, ws['B1'].value)\n"),
              "A1:B7 障碍物类别 机场名称");
    form.tableView()->clearSelection();
    // The chooser still answers with partial.xlsx, which has 2 columns where the accepted sheet
    // had 19.
    EXPECT_FALSE(form.readExceltoDB());
    EXPECT_EQ(answers.chooser.asked().last().folder, QString::fromStdString(dir)); // the last folder
    EXPECT_TRUE(answers.boxes().last().startsWith("导入操作/请按照规定模板进行导入")) << answers.boxes().last().toStdString();
    // Begins with the signature of a zip file, which a real xlsx is, so the damage lies in what
    // follows and not in the first bytes.
    phototest::write(dir + "/broken.xlsx", "PK\x03\x04 not a workbook at all");
    answers.file = QString::fromStdString(dir + "/broken.xlsx");
    EXPECT_FALSE(form.readExceltoDB());
    EXPECT_TRUE(answers.boxes().last().startsWith("导入操作/导入失败")) << answers.boxes().last().toStdString();
    answers.file.clear();
    EXPECT_FALSE(form.readExceltoDB());
    EXPECT_EQ(answers.boxes().last(), "导入操作/导入失败");
    EXPECT_EQ(e3d::IEngineContext::Instance()->GetLastFolder(), QString::fromStdString(dir));
    // The dump was taken after the successful import, so this one comparison covers all three
    // refusals.
    EXPECT_EQ(tableDump("dock_table"), before);
}

TEST(ObstacleDock, DrawnRowsCategoriesAndSubmit)
{
    QSqlDatabase db = openDatabase();
    context(db, "drawn");
    ASSERT_TRUE(ObstacleTable(db, "drawn").create());
    Answers answers;
    JKClusterForm form;
    form.loadResultTable();
    // Inserts: the first failure is reported once.
    ASSERT_TRUE(form.createResultTable());
    EXPECT_TRUE(form.insertObstacle(1, "u", "a", "l", "c", 1, 116.3971234f, 39.9087654f, 52.75f, 10, 1, "", "p", 3));
    QStringList warnings;
    QObject::connect(e3d::Console::Instance(), &e3d::Console::warning, [&](QString text) { warnings << text; });
    EXPECT_FALSE(form.insertObstacle(1, "u", "a", "l", "c", 1, 2, 3, 4, 10, 1, "", "p", 3)); // id taken
    EXPECT_FALSE(form.insertObstacle(1, "u", "a", "l", "c", 1, 2, 3, 4, 10, 1, "", "p", 3));
    // Two failed inserts, one warning: the second failure is still returned to the caller but no
    // longer written to the console.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains("障碍物 1 未能写入障碍物表")) << warnings[0].toStdString();
    EXPECT_EQ(rows("SELECT centerPt_x FROM drawn_table"), QStringList{"116.397"});
    ASSERT_TRUE(form.createResultTable());
    form.loadResultTable();
    // An empty table's first drawn obstacle is -998.
    form.addrow();
    EXPECT_EQ(answers.boxes().last(), "添加聚类体窗口/请绘制多边形");
    EXPECT_EQ(rows("SELECT id FROM drawn_table"), QStringList{"-998"});
    // A drawing that cannot become an obstacle (here: no cloud to place it
    // in) takes its row away again.
    std::vector<osg::Vec3> outline{{1, 2, 3}, {1, 2, 3}, {4, 5, 6}};
    form.getVertic(0.0, &outline);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM drawn_table"), QStringList{"0"});
    // The caller's outline is emptied even though the drawing failed.
    EXPECT_TRUE(outline.empty());

    seed("drawn_table", 4);
    // The rows were added by the mariadb client, behind the model's back, so the form has to load
    // the table again.
    form.loadResultTable();
    g_server->query("INSERT INTO class_define VALUES ('甲', 3)", nullptr, nullptr, LocalMariaDb::databaseFor());
    clusterClass_color* classes = form.classWindow();
    // Shown first, so that the window being hidden after the click proves that the save closed it.
    classes->show();
    classes->findChild<QPushButton*>("pushButton_add")->click();
    EXPECT_FALSE(classes->isVisible());
    // Code 3 belongs to ids 2 and 4 of the seed, so just these take the new name.
    EXPECT_EQ(rows("SELECT cluster_class FROM drawn_table ORDER BY id"), (QStringList{"k0", "甲", "k0", "甲"}));
    EXPECT_EQ(form.model()->data(form.model()->index(1, 5)).toString(), "甲");
    const QList<QPushButton*> legend = classes->findChild<QWidget*>("groupBox")->findChildren<QPushButton*>();
    ASSERT_EQ(legend.size(), 19); // no code 14
    // Position and code agree here but part at the next button, so a legend position must not be
    // taken for a class code.
    EXPECT_EQ(legend[13]->text(), "13");
    EXPECT_EQ(legend[14]->text(), "15");

    // "提交" reports a failed submit and never says 保存成功.
    form.model()->setData(form.model()->index(0, 9), QString(40, 'x'));
    form.revise();
    EXPECT_EQ(answers.boxes().last(), "聚类模型保存/保存失败");
    EXPECT_FALSE(answers.boxes().contains("聚类模型保存/保存成功"));

    // The statistics: categories in order of first appearance.
    form.model()->revertAll();
    form.static_pie();
    ASSERT_EQ(form.charts().size(), 1u);
    auto* table = form.charts()[0]->findChild<QTableView*>("tableView");
    ASSERT_NE(table, nullptr);
    QAbstractItemModel* stats = table->model();
    // A first row with the total, here the 4 seeded obstacles, then one row for each of the two
    // categories.
    ASSERT_EQ(stats->rowCount(), 3);
    EXPECT_EQ(stats->index(0, 1).data().toString(), "4");
    EXPECT_EQ(stats->index(1, 0).data().toString(), "k0");
    EXPECT_EQ(stats->index(2, 0).data().toString(), "甲");
}

TEST(ObstaclePieWindow, WedgesLabelsAndLegendFromAGrab)
{
    draw_pie pie;
    pie.setPieData({"甲", "乙"}, {1, 2});
    pie.show();
    const QImage image = pie.grab().toImage();
    ASSERT_EQ(image.size(), QSize(800, 600));
    auto colourAt = [&](int x, int y) { return QColor(image.pixel(x, y)); };
    // the wedges: 0 to 120 degrees in entry 1, 120 to 360 in entry 2
    EXPECT_EQ(colourAt(300 + 50, 400 - 87), pieColour(1));
    // About 240 degrees, the middle of entry 2.
    EXPECT_EQ(colourAt(300 - 50, 400 + 87), pieColour(2));
    // About 347 degrees, close to where the second wedge meets the first again, so the pie is
    // closed.
    EXPECT_EQ(colourAt(300 + 90, 400 + 20), pieColour(2));
    // outside the disc
    EXPECT_NE(colourAt(300 + 125, 400), pieColour(2));
    // legend squares at (530, 448) and (530, 478)
    EXPECT_EQ(colourAt(537, 455), pieColour(1));
    EXPECT_EQ(colourAt(537, 485), pieColour(2));
    // white label text in each label's box
    const QList<PieSlice> slices = pieSlices({1, 2});
    EXPECT_EQ(slices[0].label, "33%");
    EXPECT_EQ(slices[1].label, "67%");
    for (const PieSlice& s : slices) {
        int white = 0;
        const QRect box = s.box.translated(300, 400);
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                white += QColor(image.pixel(x, y)).lightness() > 240;
        EXPECT_GT(white, 10) << s.label.toStdString();
    }
}

// The plug-in's entry in this process: seven distinct keys in the group
// 净空分析, found by getCommandFromName; 371 without an icon, the other six
// with their images.
TEST(GizmoEntry, SevenCommandsInOneGroup)
{
    QSqlDatabase db = openDatabase();
    context(db, "entry");
    QLibrary plugin(qEnvironmentVariable("SUITE_BINARY_DIR") + "/lib/plugins/libGizmo.so");
    // resolve() loads the library if needed and returns null when that or the lookup fails, with
    // the reason in errorString(). The plain name works only while Create is exported without C++
    // name mangling.
    auto create = reinterpret_cast<void (*)()>(plugin.resolve("Create"));
    ASSERT_NE(create, nullptr) << plugin.errorString().toStdString();
    // The commands are looked up by key only after this call.
    create();
    const char* keys[] = {"371 p_JKMXZBJS",      "372 F_JKMANALYSIS",    "373 F_JKREMOVERESULT", "374 F_CLUSTERDISPLAY",
                          "375 F_JKCHECKCLUSTER", "376 F_JKDELETECLUSTER", "377 F_JKADDCLUSTER"};
    const char* names[] = {"机场净空计算", "净空分析", "清空", "显示/隐藏", "查询", "删除", "增加"};
    std::set<e3d::ICommand*> seen;
    for (int i = 0; i < 7; ++i) {
        e3d::ICommand* command = e3d::MessageCenter::getCommandFromName(keys[i]);
        ASSERT_NE(command, nullptr) << keys[i];
        seen.insert(command);
        EXPECT_EQ(command->Name(), names[i]) << keys[i];
        EXPECT_EQ(command->CommandType(), "净空分析") << keys[i];
        // Tested for all seven keys, the first included: each icon must give an image at size 16,
        // whichever it shows.
        EXPECT_FALSE(command->GetIcon().pixmap(16).isNull()) << keys[i];
    }
    // A set of pointers, so two keys leading to the same object would make it smaller.
    EXPECT_EQ(seen.size(), 7u);
    // Keys match exactly; one trailing space is enough to find nothing.
    EXPECT_EQ(e3d::MessageCenter::getCommandFromName("377 F_JKADDCLUSTER "), nullptr);
    // A cast across from ICommand to QObject, so the command must derive from both. indexOfSignal
    // wants the normalised signature, without spaces or parameter names, and gives -1 when there
    // is no such signal.
    EXPECT_NE(dynamic_cast<QObject*>(e3d::MessageCenter::getCommandFromName("376 F_JKDELETECLUSTER"))
                  ->metaObject()
                  ->indexOfSignal("sendSelectName(int)"),
              -1);
}
