// Draws the station's small pictures at build time: the window buttons, the
// tick and cross marks, arrows, check boxes, the chart line styles, the
// colour ramps of the thematic maps (Qt resources, listed in a .qrc written
// beside them) and the map's camera marker icons (plain files under
// "icon/", which the map page loads by path).
//
//   stationpictures QRC_FOLDER ICON_FOLDER
//
// Only shapes, no text: no font or display is needed.
#include "skylookprocessing/thematiccolor.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// One picture to produce. The path serves both as the output file name and as the entry in the
// .qrc file, so it uses forward slashes and plain Latin characters. The draw function receives the
// painter and the size in pixels.
struct Picture {
    const char* path; // relative to its folder
    int width, height;
    std::function<void(QPainter&, int, int)> draw;
};

const QColor kBlue(0x2f, 0x6f, 0xc4);
const QColor kGreen(0x2e, 0x9d, 0x4c);
const QColor kRed(0xd9, 0x3a, 0x32);
const QColor kGrey(0x8a, 0x8f, 0x99);

// Round caps reach half the pen width beyond the rectangle, so callers inset it: with an inset of
// 2.5 and a pen of 2, the strokes end 1.5 pixels from the edge.
void cross(QPainter& p, QRectF r, const QColor& c, qreal width)
{
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
}

void tick(QPainter& p, QRectF r, const QColor& c, qreal width)
{
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    // The stroke starts a little below the middle of the left side, dips to the bottom at 38
    // percent of the width and rises to the top right corner. For the rectangle (3, 4, 14, 12) the
    // points are (3, 10.6), (8.32, 16) and (17, 4).
    path.moveTo(r.left(), r.top() + r.height() * 0.55);
    path.lineTo(r.left() + r.width() * 0.38, r.bottom());
    path.lineTo(r.right(), r.top());
    // drawPath() also fills open paths, and the check box picture arrives here with a blue brush
    // still set.
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// A map pin: a round head over a point, with a white dot; a selected pin
// gets a ring around its head.
void pin(QPainter& p, int w, int h, const QColor& fill, bool selected)
{
    // For a 32 pixel icon the radius is 9.6, the head's centre is (16, 12.6) and the tip ends at y
    // = 30.5.
    const qreal r = w * 0.30;
    const QPointF head(w / 2.0, r + 3);
    QPainterPath path;
    path.addEllipse(head, r, r);
    QPainterPath point;
    // The triangle's upper corners lie inside the head: at 32 pixels they are 7.2 across and 5.76
    // down from its centre, a distance of about 9.2 against the radius of 9.6. The two shapes
    // therefore join without a notch.
    point.moveTo(head.x() - r * 0.75, head.y() + r * 0.6);
    point.lineTo(head.x(), h - 1.5);
    point.lineTo(head.x() + r * 0.75, head.y() + r * 0.6);
    point.closeSubpath();
    // Uniting them leaves a single outline, so the pen draws no line across the pin where head and
    // point overlap.
    path = path.united(point);
    // The ring goes down first, so that the point of the pin covers it where they cross.
    if (selected) {
        p.setPen(QPen(QColor(255, 196, 0), 3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(head, r + 2, r + 2);
    }
    p.setPen(QPen(fill.darker(150), 1.2));
    p.setBrush(fill);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(head, r * 0.4, r * 0.4);
}

void lineStyle(QPainter& p, int w, int h, Qt::PenStyle style)
{
    QPen pen(Qt::black, 2, style, Qt::FlatCap);
    // Dash lengths count in pen widths, so at width 2 the pattern is 8, 4, 2, 4, 2, 4 pixels and
    // repeats every 24. Flat caps keep the gaps at their full length.
    if (style == Qt::CustomDashLine)
        pen.setDashPattern({4, 2, 1, 2, 1, 2});
    p.setPen(pen);
    p.drawLine(QPointF(4, h / 2.0), QPointF(w - 4, h / 2.0));
}

void ramp(QPainter& p, int w, int h, unsigned scheme)
{
    for (int c = 0; c < 12; ++c) {
        const QRgb rgb = skyproc::thematicClassColor(c, scheme);
        // Each band starts where the previous one ended, and the last ends exactly at w, so
        // rounding leaves no gaps. At a width of 280 the edges run 0, 23, 46, 70, giving bands of
        // 23, 23 and 24 pixels.
        const int x0 = w * c / 12, x1 = w * (c + 1) / 12;
        p.fillRect(QRect(x0, 0, x1 - x0, h), QColor(rgb));
    }
    p.setPen(QPen(kGrey, 1));
    p.setBrush(Qt::NoBrush);
    // The half pixel offset centres the 1 pixel line on the pixels, which keeps it sharp under
    // antialiasing and inside the image.
    p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
}

// The order of this list is also the order of the entries in the .qrc file.
std::vector<Picture> resourcePictures()
{
    std::vector<Picture> list = {
        // A tree entry's arrow: a capture group or file to open.
        {"img/public/arrow.png", 16, 16, [](QPainter& p, int w, int h) {
             QPainterPath a;
             a.moveTo(w * 0.3, h * 0.2);
             a.lineTo(w * 0.78, h * 0.5);
             a.lineTo(w * 0.3, h * 0.8);
             a.closeSubpath();
             p.setPen(Qt::NoPen);
             p.setBrush(kBlue);
             p.drawPath(a);
         }},
        // Dialog title bars: a blue band, stretched as a border image.
        {"img/public/titlebackground.png", 8, 32, [](QPainter& p, int w, int h) {
             // The colour changes only from top to bottom, so stretching the narrow picture
             // sideways does not alter its look.
             QLinearGradient g(0, 0, 0, h);
             g.setColorAt(0, QColor(0x3d, 0x7c, 0xd0));
             g.setColorAt(1, QColor(0x23, 0x5a, 0xa6));
             p.fillRect(0, 0, w, h, g);
         }},
        {"img/login/close-hover.png", 14, 14, [](QPainter& p, int w, int h) {
             cross(p, QRectF(2.5, 2.5, w - 5, h - 5), kRed, 2);
         }},
        // The calibration page's title buttons, on its light window background.
        {"refimg/login/public_min_moren_white.png", 30, 30, [](QPainter& p, int w, int h) {
             p.setPen(QPen(QColor(0x44, 0x44, 0x44), 2.5, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(w * 0.28, h * 0.62), QPointF(w * 0.72, h * 0.62));
         }},
        {"refimg/login/public_close_chufa_b.png", 30, 30, [](QPainter& p, int w, int h) {
             cross(p, QRectF(w * 0.3, h * 0.3, w * 0.4, h * 0.4), QColor(0x44, 0x44, 0x44), 2.5);
         }},
        {"refimg/public/dui2.png", 20, 20, [](QPainter& p, int w, int h) {
             tick(p, QRectF(3, 4, w - 6, h - 8), kGreen, 3);
         }},
        {"refimg/public/cuo2.png", 20, 20, [](QPainter& p, int w, int h) {
             cross(p, QRectF(4.5, 4.5, w - 9, h - 9), kRed, 3);
         }},
        {"new/img/new/checkDefault.png", 16, 16, [](QPainter& p, int w, int h) {
             p.setPen(QPen(kGrey, 1.2));
             p.setBrush(Qt::white);
             p.drawRoundedRect(QRectF(1.5, 1.5, w - 3, h - 3), 2, 2);
         }},
        {"new/img/new/checkBox.png", 16, 16, [](QPainter& p, int w, int h) {
             p.setPen(QPen(kBlue.darker(120), 1.2));
             p.setBrush(kBlue);
             p.drawRoundedRect(QRectF(1.5, 1.5, w - 3, h - 3), 2, 2);
             tick(p, QRectF(4, 4.5, w - 8, h - 9), Qt::white, 2);
         }},
    };
    const std::pair<const char*, Qt::PenStyle> styles[] = {
        {"new/img/new/solidline.png", Qt::SolidLine},         {"new/img/new/dashline.png", Qt::DashLine},
        {"new/img/new/dotline.png", Qt::DotLine},             {"new/img/new/dashDotline.png", Qt::DashDotLine},
        {"new/img/new/dashdotdotline.png", Qt::DashDotDotLine}, {"new/img/new/customDashline.png", Qt::CustomDashLine}};
    // The style is copied into the lambda because the array is gone by the time the picture is
    // drawn. The init capture is needed since C++17 does not allow a structured binding to be
    // captured by name.
    for (const auto& [path, style] : styles)
        list.push_back({path, 140, 20, [style = style](QPainter& p, int w, int h) { lineStyle(p, w, h, style); }});
    static const char* ramps[] = {"img/public/color1.png", "img/public/color2.png", "img/public/color3.png",
                                  "img/public/color4.png", "img/public/color5.png"};
    // File numbers start at 1 but schemes at 0, so color1.png shows scheme 0 and color5.png scheme
    // 4.
    for (unsigned k = 0; k < 5; ++k)
        list.push_back({ramps[k], 280, 14, [k](QPainter& p, int w, int h) { ramp(p, w, h, k); }});
    return list;
}

// The map page finds these files by name, so the spellings must stay as they are. "Unline" icons
// are grey and "line" icons green; the "Select" variants add the ring.
std::vector<Picture> markerIcons()
{
    return {
        {"UnSelectUnline.png", 32, 32, [](QPainter& p, int w, int h) { pin(p, w, h, kGrey, false); }},
        {"SelectUnline.png", 32, 32, [](QPainter& p, int w, int h) { pin(p, w, h, kGrey, true); }},
        {"UnSelectline.png", 32, 32, [](QPainter& p, int w, int h) { pin(p, w, h, kGreen, false); }},
        {"Selectline.png", 32, 32, [](QPainter& p, int w, int h) { pin(p, w, h, kGreen, true); }},
        {"airport.png", 32, 32, [](QPainter& p, int w, int h) {
             p.setPen(Qt::NoPen);
             p.setBrush(kBlue);
             p.drawEllipse(QRectF(1, 1, w - 2, h - 2));
             // A plane seen from above: body, wings and tail.
             p.setBrush(Qt::white);
             const qreal cx = w / 2.0;
             p.drawRoundedRect(QRectF(cx - 2, 5, 4, h - 10), 2, 2);
             // The wing and tail points mix fixed offsets with the size and are laid out for 32
             // pixels: the wing tips fall at x = 5 and 27, the tail spans 10 to 22.
             const QPolygonF wings(QVector<QPointF>{{cx, 12.0}, {w - 5.0, 18.0}, {w - 5.0, 20.0}, {cx, 17.0}, {5.0, 20.0}, {5.0, 18.0}});
             p.drawPolygon(wings);
             const QPolygonF tail(QVector<QPointF>{{cx, h - 9.0}, {cx + 6, h - 6.0}, {cx - 6, h - 6.0}});
             p.drawPolygon(tail);
         }},
        {"hospital.png", 32, 32, [](QPainter& p, int w, int h) {
             p.setPen(QPen(kRed, 1.5));
             p.setBrush(Qt::white);
             p.drawRoundedRect(QRectF(1.5, 1.5, w - 3, h - 3), 5, 5);
             p.setPen(Qt::NoPen);
             p.setBrush(kRed);
             // Both bars are 7 thick and, at 32 pixels, 20 long, so they form an even cross around
             // the centre.
             p.drawRect(QRectF(w / 2.0 - 3.5, 6, 7, h - 12));
             p.drawRect(QRectF(6, h / 2.0 - 3.5, w - 12, 7));
         }},
    };
}

// Stops at the first picture that cannot be written; files already written stay in place.
bool drawAll(const QString& folder, const std::vector<Picture>& pictures)
{
    for (const Picture& pic : pictures) {
        QImage image(pic.width, pic.height, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents, so without this fill the areas around the shapes
        // would hold random pixels.
        image.fill(Qt::transparent);
        {
            // The inner block destroys the painter, and so finishes the drawing, before the image
            // is saved.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            pic.draw(p, pic.width, pic.height);
        }
        const QString file = QDir(folder).filePath(QString::fromLatin1(pic.path));
        // Saving does not create folders, so the path's subfolders are made first; mkpath() also
        // succeeds when they already exist.
        if (!QDir().mkpath(QFileInfo(file).path()) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "stationpictures: cannot write %s\n", qPrintable(file));
            return false;
        }
    }
    return true;
}

} // namespace

// Returns 0 on success, 1 when something cannot be written and 2 for a wrong number of arguments,
// so a build step can stop on failure.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: stationpictures QRC_FOLDER ICON_FOLDER\n");
        return 2;
    }
    const QString qrcFolder = QString::fromLocal8Bit(argv[1]);
    const QString iconFolder = QString::fromLocal8Bit(argv[2]);
    // The list is kept because it is used twice, for drawing and for the .qrc file, which keeps
    // the two in agreement.
    const std::vector<Picture> resources = resourcePictures();
    if (!drawAll(qrcFolder, resources) || !drawAll(iconFolder, markerIcons()))
        return 1;
    // Written after the pictures, by which time drawAll() has created the folder. Entries are
    // relative to this file, so with the prefix "/" the first becomes ":/img/public/arrow.png".
    QFile qrc(QDir(qrcFolder).filePath("pictures.qrc"));
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "stationpictures: cannot write %s\n", qPrintable(qrc.fileName()));
        return 1;
    }
    QTextStream out(&qrc);
    out << "<RCC>\n  <qresource prefix=\"/\">\n";
    for (const Picture& pic : resources)
        out << "    <file>" << pic.path << "</file>\n";
    out << "  </qresource>\n</RCC>\n";
    // The stream buffers its text, so it must be flushed before the error is read or a failed
    // write could go unnoticed.
    out.flush();
    return qrc.error() == QFile::NoError ? 0 : 1;
}
