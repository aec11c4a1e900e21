/*
 * Draws the map page into a graphics scene and keeps in m_info the values needed to draw it again.
 * placeMap or restore sets the map's size and empties the scene, so either has to run before
 * elements are added; the position functions and the graticule depend on that size. Each element
 * is one item group owned by the scene, which the user can select as a whole. The draw functions
 * take their values as arguments and leave m_info alone, so the dialog and restore can share them.
 * render turns the scene into an image, which exportImage writes to disk.
 */
#include "MapPage.h"

#include <QFileInfo>
#include <QGraphicsItemGroup>
#include <QGraphicsLineItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsTextItem>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include <memory>

namespace chartroom {

MapPage::MapPage(int pageWidth, int pageHeight, QObject* parent)
    : QObject(parent), m_pageWidth(pageWidth), m_pageHeight(pageHeight)
{
}

// Clears the record but keeps the three fonts, so a choice made on one page carries over to the
// next.
void MapPage::resetInfo()
{
    const MoudelInfo fresh;
    const QFont title = m_info.titleFont, legend = m_info.legendFont, cls = m_info.legendClassFont;
    m_info = fresh;
    m_info.titleFont = title;
    m_info.legendFont = legend;
    m_info.legendClassFont = cls;
}

void MapPage::newPage()
{
    // Deletes the items as well as removing them, so pointers to earlier items are invalid from
    // here on.
    m_scene.clear();
    auto* group = new QGraphicsItemGroup;
    group->addToGroup(new QGraphicsRectItem(20, 20, m_pageWidth, m_pageHeight));
    // Lies 30 px inside the first frame on each side: for a width of 1000 the frames run from 20
    // to 1020 and from 50 to 990.
    group->addToGroup(new QGraphicsRectItem(50, 50, m_pageWidth - 60, m_pageHeight - 60));
    m_scene.addItem(group);
    m_hasBaseMap = false;
    resetInfo();
}

// Lays a picture in the middle of an emptied page; elements drawn before are gone from the scene.
// An unreadable picture is refused before anything changes.
bool MapPage::placeMap(const QString& picturePath, QString* why)
{
    const QImage picture(picturePath);
    if (picture.isNull()) {
        *why = QStringLiteral("Cannot load %1.").arg(picturePath);
        return false;
    }
    m_mapWidth = picture.width();
    m_mapHeight = picture.height();
    const PageFrames f = pageFrames(m_pageWidth, m_pageHeight, m_mapWidth, m_mapHeight);
    drawBaseMap(picturePath, f.mapPos, f.outer, f.inner);
    m_info.mapPath = picturePath;
    m_info.mapPos = f.mapPos;
    // drawBaseMap shortens its own copies of the frames, so the record keeps the full ones and a
    // restore shortens them anew.
    m_info.rectW = f.outer;
    m_info.rectN = f.inner;
    return true;
}

void MapPage::drawBaseMap(const QString& path, QPointF pos, QRect rectW, QRect rectN)
{
    // The top edges stay and the bottoms move up. On a page 800 high, a map of 600 has an inner
    // frame of 800, which exceeds 740, so inner becomes 740 high and outer 800.
    if (rectN.height() > m_pageHeight - 60) {
        rectN.setHeight(m_pageHeight - 60);
        rectW.setHeight(m_pageHeight);
    }
    m_scene.clear();
    // The frames go in before the map, so the picture lies above them.
    m_scene.addRect(rectN);
    m_scene.addRect(rectW);
    auto* map = m_scene.addPixmap(QPixmap::fromImage(QImage(path)));
    map->setPos(pos);
    m_hasBaseMap = true;
}

void MapPage::drawTitle(const QString& text, const QFont& font, QPointF pos)
{
    auto* group = new QGraphicsItemGroup;
    auto* item = new QGraphicsTextItem(text);
    item->setFont(font);
    group->addToGroup(item);
    group->setPos(pos);
    // The flags are on the group, so a click picks and drags the element as one piece. The map and
    // its frames get no flags and stay fixed.
    group->setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable);
    m_scene.addItem(group);
}

void MapPage::drawNorth(const QString& path, QPointF pos)
{
    auto* group = new QGraphicsItemGroup;
    group->setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable);
    group->addToGroup(new QGraphicsPixmapItem(QPixmap(path)));
    group->setPos(pos);
    m_scene.addItem(group);
}

void MapPage::drawLegend(QPointF pos, QSize box, const QFont& titleFont, const QFont& classFont,
                         const std::vector<QString>& names, const std::vector<QColor>& colours)
{
    // The parts are placed in page coordinates while the group stays at the origin, unlike the
    // title and the north arrow, whose group itself is moved to pos.
    const int x0 = static_cast<int>(pos.x()), y0 = static_cast<int>(pos.y());
    const int sw = box.width(), sh = box.height();
    auto* group = new QGraphicsItemGroup;
    auto* heading = new QGraphicsTextItem(QStringLiteral("图例"));
    heading->setFont(titleFont);
    heading->setPos(1.2 * x0, y0);
    group->addToGroup(heading);
    for (size_t i = 0; i < names.size(); ++i) {
        // The first row starts two box heights below the top, and half a box height separates the
        // rows: y0 = 500 and sh = 20 give 540, 570, 600.
        const double yi = y0 + 2.0 * sh + 1.5 * sh * i;
        auto* rect = new QGraphicsRectItem(x0, yi, sw, sh);
        QPen pen = rect->pen();
        pen.setColor(Qt::black);
        rect->setPen(pen);
        // A name without a colour of its own gets grey, since -1 is outside the palette.
        rect->setBrush(i < colours.size() ? colours[i] : categoryColour(-1));
        group->addToGroup(rect);
        auto* text = new QGraphicsTextItem(names[i]);
        text->setFont(classFont);
        text->setPos(x0 + 1.2 * sw, yi);
        group->addToGroup(text);
    }
    group->setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable);
    m_scene.addItem(group);
}

// Draws the bar and its labels from the segment length a in pixels. Styles 0 to 2 are ruled lines,
// 3 is a row of boxes; another style gives the labels alone.
void MapPage::drawScale(QPointF pos, int offY, int style, int a, double length, const QString& label)
{
    const int x0 = static_cast<int>(pos.x()), y0 = static_cast<int>(pos.y());
    auto* group = new QGraphicsItemGroup;
    auto line = [&](double xa, double ya, double xb, double yb) { group->addToGroup(new QGraphicsLineItem(xa, ya, xb, yb)); };
    if (style >= 0 && style <= 2) {
        // The long line runs along the foot of the ticks in style 0, through their middle in style
        // 1 and along their top in style 2. The ticks at the start, middle and end are longer than
        // the rest.
        const double base = style == 0 ? 0.8 * a : style == 1 ? 0.4 * a : 0.0;
        line(x0, y0 + base, x0 + 8 * a, y0 + base);
        for (int j = 0; j <= 8; ++j) {
            const int x = x0 + a * j;
            const bool major = j == 0 || j == 4 || j == 8;
            if (style == 0)
                line(x, y0 + 0.8 * a, x, major ? y0 : y0 + 0.2 * a);
            else if (style == 1)
                line(x, major ? y0 : y0 + 0.1 * a, x, major ? y0 + 0.8 * a : y0 + 0.7 * a);
            else
                line(x, y0, x, major ? y0 + 0.8 * a : y0 + 0.6 * a);
        }
    } else if (style == 3) {
        const double h = 0.4 * a;
        group->addToGroup(new QGraphicsRectItem(x0, y0, 8 * a, h));
        // Start and width of each box in segments: four single ones, then two double ones, eight
        // in total. With a = 25 they start at 0, 25, 50, 75, 100 and 150, black and white in turn.
        const int boxes[6][2] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {6, 2}};
        for (int k = 0; k < 6; ++k) {
            auto* r = new QGraphicsRectItem(x0 + boxes[k][0] * a, y0, boxes[k][1] * a, h);
            r->setBrush(k % 2 == 0 ? Qt::black : Qt::white);
            group->addToGroup(r);
        }
    }
    const QStringList labels = scaleLabels(length, label);
    const int ticks[4] = {0, 2 * a, 4 * a, 8 * a};
    for (int k = 0; k < 4; ++k) {
        auto* text = new QGraphicsTextItem(labels[k]);
        QFont font = text->font();
        // Qt does not accept a pixel size of 0, which a segment of 1 px would give; the default
        // size then stays. A segment of 25 gives 16.
        if ((2 * a) / 3 > 0)
            font.setPixelSize((2 * a) / 3);
        text->setFont(font);
        // Centred on its tick by the number alone, without the unit.
        QGraphicsTextItem number(k == 3 ? labels[k].left(labels[k].size() - label.size()) : labels[k]);
        // This item serves for measuring and never enters the scene. It needs the same font as the
        // label, or the width would not match.
        number.setFont(font);
        const double width = number.boundingRect().width();
        text->setPos(x0 + ticks[k] - width / 2.0, y0 + offY);
        group->addToGroup(text);
    }
    group->setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable);
    m_scene.addItem(group);
}

// Draws the lines between the corners given to setCorners, using the map's place from m_info. On a
// refusal it returns before a group exists, so the scene is unchanged.
bool MapPage::drawGraticule(int style, double latInterval, double lonInterval, QString* why)
{
    Graticule lines;
    if (!graticule(m_lon1, m_lat1, m_lon2, m_lat2, m_info.mapPos, m_mapWidth, m_mapHeight, latInterval, lonInterval,
                   &lines, why))
        return false;
    const QRect r = m_info.rectN;
    auto* group = new QGraphicsItemGroup;
    // Selectable so that it can be deleted, but not movable: a shifted line would no longer stand
    // at its degree value.
    group->setFlags(QGraphicsItem::ItemIsSelectable);
    auto label = [&](const QString& text, double x, double y) {
        auto* item = new QGraphicsTextItem(text);
        QFont font = item->font();
        font.setPixelSize(10);
        item->setFont(font);
        item->setPos(x, y);
        group->addToGroup(item);
    };
    for (const GraticuleLine& m : lines.meridians) {
        // Style 2 draws lines across the whole inner frame; other styles draw marks of 10 px just
        // outside it.
        group->addToGroup(style == 2 ? new QGraphicsLineItem(m.page, r.top(), m.page, r.bottom())
                                     : new QGraphicsLineItem(m.page, r.top() - 10, m.page, r.top()));
        label(m.label, m.page, r.top() - 15 - 10 * 1.5);
    }
    for (const GraticuleLine& p : lines.parallels) {
        group->addToGroup(style == 2 ? new QGraphicsLineItem(r.left(), p.page, r.right(), p.page)
                                     : new QGraphicsLineItem(r.left() - 10, p.page, r.left(), p.page));
        label(p.label, r.left() - 15 * 2.5, p.page);
    }
    m_scene.addItem(group);
    return true;
}

// Rebuilds a saved page in the order in which it was composed. drawBaseMap comes first because it
// empties the scene, and m_info must be set before drawGraticule, which reads the map position and
// the inner frame from it.
void MapPage::restore(const MoudelInfo& info, int mapWidth, int mapHeight)
{
    m_mapWidth = mapWidth;
    m_mapHeight = mapHeight;
    drawBaseMap(QStringLiteral("captureMapCut.png"), info.mapPos, info.rectW, info.rectN);
    m_info = info;
    // The picture now on the page is the working copy, so the path of the saved record is
    // replaced.
    m_info.mapPath = QStringLiteral("captureMapCut.png");
    drawTitle(info.titleText, info.titleFont, info.titlePos);
    if (!info.northPath.isEmpty())
        drawNorth(info.northPath, info.northPos);
    std::vector<QColor> colours;
    for (int code : info.legendColor)
        colours.push_back(categoryColour(code));
    drawLegend(info.legendPos, info.legendSize, info.legendFont, info.legendClassFont, info.legendName, colours);
    drawScale(info.scalePos, info.scaleOffY, info.scaleStyle, info.scaleLine, info.scaleLength, info.scaleBiaozhu);
    QString why;
    // A value of -1 in any of the three marks a page without a graticule.
    if (info.graticuleStyle != -1 && info.graticuleLatInterval != -1 && info.graticuleLonInterval != -1)
        drawGraticule(info.graticuleStyle, info.graticuleLatInterval, info.graticuleLonInterval, &why);
}

QPointF MapPage::titlePosition() const
{
    // On a page of 1000 x 800 with a map of 400 x 300 the title starts at (500, 200), halfway
    // between the map and the inner frame's top edge.
    return QPointF(m_pageWidth / 2.0, (m_pageHeight - m_mapHeight) / 2.0 - 100 / 2.0);
}

QPointF MapPage::northPosition() const
{
    return QPointF((m_pageWidth + m_mapWidth) / 2.0 + 50, (m_pageHeight - m_mapHeight) / 2.0 - 50);
}

QPointF MapPage::legendPosition() const
{
    return QPointF((m_pageWidth - m_mapWidth) / 2.0 - 100 + 5, (m_pageHeight + m_mapHeight) / 2.0 - 5);
}

QPointF MapPage::scalePosition(int barPixels, int segment) const
{
    // The bar ends at the map's right edge, two segments below the map. With the same sizes, a bar
    // of 200 px and a segment of 25 give (500, 600).
    return QPointF((m_pageWidth + m_mapWidth) / 2.0 - barPixels, (m_pageHeight + m_mapHeight) / 2.0 + 2 * segment);
}

void MapPage::setCorners(double lon1, double lat1, double lon2, double lat2)
{
    m_lon1 = lon1;
    m_lat1 = lat1;
    m_lon2 = lon2;
    m_lat2 = lat2;
}

// Paints just the area covered by items, so the image's size follows the elements and not the
// page.
QImage MapPage::render() const
{
    const QRectF area = m_scene.itemsBoundingRect();
    // At least 1 x 1, since a painter cannot work on an empty image. The fill is needed because a
    // new QImage holds undefined pixels.
    QImage image(area.size().toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // QGraphicsScene::render is not a const method, hence the cast.
    const_cast<QGraphicsScene&>(m_scene).render(&painter, QRectF(QPointF(0, 0), image.size()), area);
    return image;
}

bool MapPage::exportImage(const QString& path, QString* why) const
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    QByteArray format;
    if (suffix == "png")
        format = "PNG";
    else if (suffix == "jpg" || suffix == "jpeg")
        format = "JPEG";
    else if (suffix == "bmp")
        format = "BMP";
    else {
        *why = QStringLiteral("不支持的图片格式：%1").arg(path);
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target at commit, so an existing
    // picture survives a failed export.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *why = QStringLiteral("无法写入 %1：%2").arg(path, file.errorString());
        return false;
    }
    QImageWriter writer(&file, format);
    // PNG keeps the alpha channel; the other formats get an image without one.
    const QImage image = render().convertToFormat(format == "PNG" ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (!writer.write(image)) {
        *why = QStringLiteral("无法写入 %1：%2").arg(path, writer.errorString());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *why = QStringLiteral("无法写入 %1：%2").arg(path, file.errorString());
        return false;
    }
    return true;
}

void MapPage::deleteSelected()
{
    // The selection is asked for again after each deletion, because deleting a group also deletes
    // its children and an older list could point to them.
    while (!m_scene.selectedItems().isEmpty()) {
        QGraphicsItem* item = m_scene.selectedItems().first();
        m_scene.removeItem(item);
        // removeItem hands ownership back to the caller, so the item is deleted here at the end of
        // each pass.
        std::unique_ptr<QGraphicsItem> gone(item);
    }
}

} // namespace chartroom
