/*
 * Composes a map page from the captured 3D view and lets the user add elements, save the page as a
 * template or export it. A slot that adds an element checks for a base map, runs a modal dialog,
 * draws on the MapPage and then stores the same values in its info(), which saving writes out and
 * OpenMoudel replays through restore. The base map has to come first, from placeCapture or
 * OpenMoudel. Its picture passes through captureMapCut.png in the working folder, and the two
 * eastings kept here give the scale bar its ground length.
 */
#include "CreateMapDialog.h"

#include "CaddFicGraticuleDialog.h"
#include "CaddLegendDialog.h"
#include "CaddNorthDialog.h"
#include "CaddScaleDialog.h"
#include "CaddTitleDialog.h"
#include "TemplateDialogs.h"
#include "TemplateStore.h"

#include <framekit/FramekitServices.h>
#include <framekit/myMessageBox.h>

#include <engine/Console.h>
#include <engine/IEngineContext.h>

#include <globe/CXViewer.h>

#include <earth/MapNode.h>
#include <earth/SpatialReference.h>

#include <QDir>
#include <QGridLayout>
#include <QSqlQuery>

#include <cmath>
#include <memory>

using chartroom::MapPage;

CreateMapDialog::CreateMapDialog(int pageWidth, int pageHeight, QWidget* parent)
    : BaseDialog(parent), m_page(new MapPage(pageWidth, pageHeight, this)), m_view(new QGraphicsView(this))
{
    setObjectName("CreateMapDialog");
    setWindowTitle(QStringLiteral("专题地图"));
    resize(867, 635);
    // Constructing the grid with the dialog as parent installs it as the dialog's layout. This has
    // to precede the addButton calls, which fetch it again through layout() and cast it.
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    m_view->setObjectName("graphicsView");
    m_view->setStyleSheet("border:none; background:white");
    // The view takes the mouse only; the keyboard goes through the buttons.
    m_view->setFocusPolicy(Qt::NoFocus);
    grid->addWidget(m_view, 0, 0, 16, 1);
    setLayout(grid);

    QPushButton* newPage = addButton("bt_newModel", QStringLiteral("新建模板"), 0);
    // bt_AddMap is a public member and gets no slot in this constructor, so code outside the class
    // can connect it.
    bt_AddMap = addButton("bt_AddMap", QStringLiteral("底图"), 1);
    QPushButton* title = addButton("bt_title", QStringLiteral("图名"), 2);
    QPushButton* legend = addButton("bt_tuli", QStringLiteral("图例"), 3);
    QPushButton* scale = addButton("bt_scale", QStringLiteral("比例尺"), 4);
    QPushButton* north = addButton("bt_north", QStringLiteral("指北针"), 5);
    QPushButton* graticule = addButton("bt_graticule", QStringLiteral("经纬网格"), 6);
    QPushButton* remove = addButton("bt_delete", QStringLiteral("删除"), 7);
    QPushButton* output = addButton("bt_output", QStringLiteral("地图输出"), 8);
    m_saveButton = addButton("bt_saveModel", QStringLiteral("保存模板"), 16);
    QPushButton* open = addButton("bt_openModel", QStringLiteral("打开模板"), 17);
    // These buttons make sense only with a page on view, so they are hidden below and shown by
    // AddNewMoudel, placeCapture and OpenMoudel. The buttons for new, save and open are not in the
    // list and stay visible.
    m_elementButtons = {bt_AddMap, title, legend, scale, north, graticule, remove, output};
    QWidget* previous = newPage;
    for (QPushButton* b : m_elementButtons) {
        setTabOrder(previous, b);
        previous = b;
    }
    newPage->setFocus();

    m_titleBar->setTitleContent(QStringLiteral("专题地图"), 10);
    m_titleBar->setButtonType(TitleMinMaxClose);
    m_titleBar->setTitleWidth(width());
    updateLayout();
    for (QPushButton* b : m_elementButtons)
        b->hide();

    connect(newPage, &QPushButton::clicked, this, &CreateMapDialog::AddNewMoudel);
    connect(title, &QPushButton::clicked, this, &CreateMapDialog::addTitle);
    connect(legend, &QPushButton::clicked, this, &CreateMapDialog::addLegend);
    connect(scale, &QPushButton::clicked, this, &CreateMapDialog::addScale);
    connect(north, &QPushButton::clicked, this, &CreateMapDialog::addNorth);
    connect(graticule, &QPushButton::clicked, this, &CreateMapDialog::addGraticule);
    connect(remove, &QPushButton::clicked, this, &CreateMapDialog::deleteCurItem);
    connect(output, &QPushButton::clicked, this, &CreateMapDialog::outPutImage);
    connect(m_saveButton, &QPushButton::clicked, this, &CreateMapDialog::SaveAsMoudel);
    connect(open, &QPushButton::clicked, this, &CreateMapDialog::OpenMoudel);
}

// The page and the view have the dialog as parent, so QObject deletes them.
CreateMapDialog::~CreateMapDialog() = default;

// Puts a button into column 1 of the grid, beside the view in column 0. Needs the grid layout to
// be installed already.
QPushButton* CreateMapDialog::addButton(const QString& name, const QString& text, int row)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(name);
    button->setMaximumWidth(name == "bt_graticule" ? QWIDGETSIZE_MAX : 80);
    static_cast<QGridLayout*>(layout())->addWidget(button, row, 1);
    return button;
}

void CreateMapDialog::tell(const QString& text)
{
    myMessageBox::showMyMessageBox(this, QStringLiteral("提示"), text, MsgInformation, MsgButtonOk, true);
}

// True means stop: there is no base map and the user has been told so. Callers return at once on
// true.
bool CreateMapDialog::needBaseMap()
{
    if (m_page->hasBaseMap())
        return false;
    tell(QStringLiteral("尚未添加底图！"));
    return true;
}

// Starts an empty page. This also drops the base map, so the element slots refuse to work until a
// capture is placed or a template is opened.
void CreateMapDialog::AddNewMoudel()
{
    m_page->newPage();
    m_view->setScene(m_page->scene());
    for (QPushButton* b : m_elementButtons)
        b->show();
}

void CreateMapDialog::AddMapToDia(double x1, double y1, double x2, double y2, double X1, double Y1, double Z1,
                                  double X2, double Y2, double Z2)
{
    // Without a viewer or a map node there is no reference system to convert the world points
    // with, so the page stays as it is.
    if (!g_pCXviewer || !g_pCXviewer->getMapNode())
        return;
    const earth::SpatialReference* srs = g_pCXviewer->getMapNode()->getMapSRS();
    osg::Vec3d first, second;
    // The results are geographic: x is the longitude and y the latitude, in degrees.
    srs->transformFromWorld(osg::Vec3d(X1, Y1, Z1), first);
    srs->transformFromWorld(osg::Vec3d(X2, Y2, Z2), second);
    // Eastings in the UTM zone of the second corner.
    const earth::SpatialReference* utm = srs->getGeographicSRS()->createUTMFromLonLat(second.x(), second.y());
    // Both corners go into the same zone, even if a zone boundary lies between them. Eastings of
    // two different zones could not be subtracted to get a ground distance.
    osg::Vec3d utm1, utm2;
    srs->getGeographicSRS()->transform(first, utm, utm1);
    srs->getGeographicSRS()->transform(second, utm, utm2);
    QString why;
    if (!placeCapture(x1, y1, x2, y2, first.x(), first.y(), second.x(), second.y(), utm1.x(), utm2.x(), &why))
        tell(why);
    // Reached after a failure as well, so the window opens whether or not the capture could be
    // placed.
    showMaximized();
}

// Checks and cuts the captured frame before the page is touched. Corners and eastings are taken
// over after placeMap has succeeded, so a failure leaves the earlier ones in force together with
// the earlier map.
bool CreateMapDialog::placeCapture(double x1, double y1, double x2, double y2, double lon1, double lat1, double lon2,
                                   double lat2, double easting1, double easting2, QString* why)
{
    // The name is relative to the working folder and is the one CscreenCapture writes by default,
    // so the frame must have been written before this call.
    const QImage frame(QStringLiteral("captureMap.png"));
    if (frame.isNull()) {
        *why = QStringLiteral("Cannot load %1.").arg("captureMap.png");
        return false;
    }
    // The page has the size of the 3D view, so its height serves to turn the upward y of the picks
    // into image rows.
    const QRect crop = chartroom::captureCrop(x1, y1, x2, y2, m_page->pageHeight());
    if (crop.isEmpty()) {
        *why = QStringLiteral("所选范围过小，请重新选择");
        return false;
    }
    if (!frame.copy(crop).save(QStringLiteral("captureMapCut.png"))) {
        *why = QStringLiteral("无法写入 captureMapCut.png");
        return false;
    }
    // The page loads the cut from the file just written, which is also the file SaveAsMoudel hands
    // to the template store.
    if (!m_page->placeMap(QStringLiteral("captureMapCut.png"), why))
        return false;
    // drawGraticule places its lines between these corners.
    m_page->setCorners(lon1, lat1, lon2, lat2);
    m_easting1 = easting1;
    m_easting2 = easting2;
    // The view shows no scene until one is set, and a capture may arrive before any new page was
    // made.
    m_view->setScene(m_page->scene());
    for (QPushButton* b : m_elementButtons)
        b->show();
    return true;
}

void CreateMapDialog::addTitle()
{
    if (needBaseMap())
        return;
    // The dialog has no parent, so the unique_ptr owns it. It outlives exec() because the answers
    // are read from its members afterwards.
    const auto ask = std::make_unique<CaddTitleDialog>(nullptr);
    ask->exec();
    if (!ask->m_isOk)
        return;
    const QPointF pos = m_page->titlePosition();
    m_page->drawTitle(ask->m_title, ask->m_font, pos);
    // info() gives a reference, so these assignments change the page's own record, from which
    // restore draws the title again.
    auto& info = m_page->info();
    info.titlePos = pos;
    info.titleText = ask->m_title;
    info.titleFont = ask->m_font;
}

void CreateMapDialog::addNorth()
{
    if (needBaseMap())
        return;
    const auto ask = std::make_unique<CaddNorthDialog>(nullptr);
    ask->exec();
    if (!ask->m_isOk)
        return;
    // The position is computed once and used for both the drawing and the record, so a restored
    // arrow starts at the same place.
    const QPointF pos = m_page->northPosition();
    m_page->drawNorth(ask->m_northPath, pos);
    m_page->info().northPath = ask->m_northPath;
    m_page->info().northPos = pos;
}

void CreateMapDialog::addLegend()
{
    if (needBaseMap())
        return;
    // The obstacle categories: the codes kept by an earlier legend, else
    // those of the result table in their first order; their names from the
    // category table.
    auto& info = m_page->info();
    // A copy, so a cancelled dialog leaves the recorded codes as they were.
    std::vector<int> codes = info.legendColor;
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    // Without an engine context this is an invalid connection whose isOpen() is false; both
    // queries are then skipped and the legend has a heading but no rows.
    QSqlDatabase db = context ? context->GetDatabase() : QSqlDatabase();
    if (codes.empty() && db.isOpen()) {
        QSqlQuery q(db);
        // Rows repeat a class once per record. Ids 3, 1, 3, 2 give the codes 3, 1, 2.
        QStringList seen;
        if (q.exec("select class_id from test_table"))
            while (q.next())
                if (!seen.contains(q.value(0).toString())) {
                    seen << q.value(0).toString();
                    codes.push_back(q.value(0).toString().toInt());
                }
    }
    std::vector<QString> names;
    std::vector<QColor> colours;
    if (db.isOpen())
        for (int code : codes) {
            QSqlQuery q(db);
            q.prepare("select class_name from class_define where class_code=?");
            q.addBindValue(code);
            // A name and its colour are added together, so drawLegend can pair them by index. A
            // code without a row in class_define adds neither.
            if (q.exec())
                while (q.next()) {
                    names.push_back(q.value(0).toString());
                    colours.push_back(chartroom::categoryColour(code));
                }
        }
    const QPointF pos = m_page->legendPosition();
    const auto ask = std::make_unique<CaddLegendDialog>(nullptr);
    ask->exec();
    if (!ask->m_isOk)
        return;
    const QSize box(ask->m_width, ask->m_height);
    m_page->drawLegend(pos, box, ask->m_titleFont, ask->m_classFont, names, colours);
    info.legendClassFont = ask->m_classFont;
    // The codes are kept rather than the colours: the next legend starts from them and restore
    // derives the colours with categoryColour.
    info.legendColor = codes;
    info.legendFont = ask->m_titleFont;
    info.legendSize = box;
    info.legendPos = pos;
    info.legendName = names;
}

// Measures the bar from the easting difference of the picked corners and the map's pixel width.
// The ground length is fixed at this moment and recorded, so restore needs no eastings to redraw
// it.
void CreateMapDialog::addScale()
{
    if (needBaseMap())
        return;
    const auto ask = std::make_unique<CaddScaleDialog>(nullptr);
    ask->exec();
    if (!ask->m_isOk)
        return;
    const int pixels = ask->m_length;
    const bool km = ask->m_unit == QStringLiteral("千米");
    const chartroom::ScaleBar bar =
        chartroom::scaleBar(std::fabs(m_easting2 - m_easting1), m_page->mapWidth(), pixels, km, ask->m_label);
    // Labels are moved by one segment, up for a negative offset and down for a positive one. With
    // a segment of 25 px that is -25 or 25; another choice leaves them level with the bar's top.
    int offY = 0;
    if (ask->m_position == QStringLiteral("刻度条上方"))
        offY = -bar.segment;
    else if (ask->m_position == QStringLiteral("刻度条下方"))
        offY = bar.segment;
    const QPointF pos = m_page->scalePosition(pixels, bar.segment);
    // The length and the unit label are passed on instead of finished texts, because drawScale
    // forms the labels itself, here as in a restore.
    m_page->drawScale(pos, offY, ask->m_style, bar.segment, bar.length, ask->m_label);
    auto& info = m_page->info();
    info.scalePos = pos;
    info.scaleStyle = ask->m_style;
    info.scaleOffY = offY;
    info.scaleLine = bar.segment;
    info.scaleBiaozhu = ask->m_label;
    info.scaleLength = bar.length;
}

void CreateMapDialog::addGraticule()
{
    if (needBaseMap())
        return;
    const auto ask = std::make_unique<CaddFicGraticuleDialog>(nullptr);
    ask->exec();
    if (!ask->m_isOk)
        return;
    QString why;
    // Refused intervals end the slot before the record is written, so an earlier graticule setting
    // stays recorded.
    if (!m_page->drawGraticule(ask->m_graticuleType, ask->m_latInterval, ask->m_lonInterval, &why)) {
        tell(why);
        return;
    }
    m_page->info().graticuleStyle = ask->m_graticuleType;
    m_page->info().graticuleLatInterval = ask->m_latInterval;
    m_page->info().graticuleLonInterval = ask->m_lonInterval;
}

void CreateMapDialog::deleteCurItem()
{
    m_page->deleteSelected();
}

namespace {

// Built anew for each save or open, so the store gets the database and the working folder of that
// moment.
chartroom::TemplateStore templateStore()
{
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    return chartroom::TemplateStore(context ? context->GetDatabase() : QSqlDatabase(), QDir::currentPath());
}

} // namespace

void CreateMapDialog::SaveAsMoudel()
{
    if (!m_page->hasBaseMap())
        return;
    CsaveMoudelDialog ask;
    ask.exec();
    if (!ask.m_accepted)
        return;
    const chartroom::TemplateStore store = templateStore();
    QString why;
    bool found = false;
    // The return value tells whether the question could be answered, and found holds the answer. A
    // failed query must not pass for a free name.
    if (!store.exists(ask.m_name, &found, &why)) {
        tell(why);
        return;
    }
    // The question is asked only if the name is taken; a result other than 0 counts as a refusal
    // and nothing is written.
    if (found && myMessageBox::showMyMessageBox(this, QStringLiteral("提示"),
                                                QStringLiteral("模板“%1”已存在，是否覆盖？").arg(ask.m_name),
                                                MsgQuestion, MsgButtonOkCancel, true) != 0)
        return;
    // This is filled by position, with the second corner's easting ahead of the first one's.
    const chartroom::TemplateExtras extras{m_page->mapWidth(), m_page->mapHeight(), m_easting2, m_easting1};
    // The store gets the whole rendered page besides the base map picture, since restore needs the
    // map without the elements drawn over it.
    if (!store.save(ask.m_name, m_page->info(), extras, m_page->render(), QStringLiteral("captureMapCut.png"), true,
                    &why)) {
        tell(why);
        return;
    }
    tell(QStringLiteral("模板保存成功！"));
}

void CreateMapDialog::OpenMoudel()
{
    const chartroom::TemplateStore store = templateStore();
    QString why;
    const QStringList names = store.names(&why);
    // The text tells failure from an empty list, which is a valid result when there are no
    // templates.
    if (!why.isEmpty()) {
        tell(why);
        return;
    }
    QStringList thumbnails;
    for (const QString& n : names)
        thumbnails << QStringLiteral("mapModel/%1.png").arg(n);
    CopenModel chooser(names, thumbnails);
    chooser.exec();
    // Deleting is tested first and ends the slot, so the page on view is left alone.
    if (chooser.m_delete) {
        if (!store.remove(chooser.m_chosenName, &why))
            tell(why);
        return;
    }
    if (!chooser.m_accepted)
        return;
    chartroom::MoudelInfo info;
    chartroom::TemplateExtras extras;
    QString picture;
    if (!store.load(chooser.m_chosenName, &info, &extras, &picture, &why)) {
        tell(why);
        return;
    }
    // This must come before restore, which draws the base map from captureMapCut.png and not from
    // the template's own picture.
    QImage(picture).save(QStringLiteral("captureMapCut.png"));
    m_page->restore(info, extras.mapWidth, extras.mapHeight);
    // A scale bar added later to the opened template is measured from these eastings.
    m_easting1 = extras.lastEasting;
    m_easting2 = extras.currentEasting;
    m_view->setScene(m_page->scene());
    for (QPushButton* b : m_elementButtons)
        b->show();
}

void CreateMapDialog::outPutImage()
{
    if (needBaseMap())
        return;
    // Proposes the recorded title as the file name, one folder above the working folder. The
    // chosen suffix decides the format in exportImage.
    const QString name = framekit::getSaveFileName(this, tr("保存文件"),
                                                   QStringLiteral("../%1.png").arg(m_page->info().titleText),
                                                   tr("图片文件(*.png);;图片文件(*.jpg);;图片文件(*.bmp)"));
    // An empty name means the user cancelled.
    if (name.isEmpty())
        return;
    QString why;
    if (!m_page->exportImage(name, &why)) {
        tell(why);
        return;
    }
    e3d::Console::Instance()->Message(QStringLiteral("专题地图已输出：%1").arg(name).toStdString());
}
