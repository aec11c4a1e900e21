// The station's pages as the operator sees them, at 1600x900 and 1920x1080:
// every picture the pages name loads, text stands out from its background,
// the camera list's last columns can be reached, the settings column fits,
// the exposure panel covers what lies under it, the date editors step with
// the arrow keys. With SKYLOOK_SHOT_DIR set, each page is also saved there
// as a PNG to look at.
#include "boardfixture.h"
#include "camerasetwidget.h"
#include "datastatisticsform.h"
#include "datasetwidget.h"
#include "datawidget.h"
#include "exposuresetwidget.h"
#include "gis_widget.h"
#include "imagewidget.h"
#include "mainwidget.h"
#include "mainwindow.h"
#include "public.h"
#include "registrationpanels.h"
#include "savefolder.h"
#include "skylookhub/cmyserver.h"
#include "statewidget.h"
#include "systemsetwidget.h"
#include "testsupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTimeEdit>
#include <QDirIterator>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QToolBox>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <cmath>
#include <functional>

// Reads the station's pages as pixels: helpers grab a widget's area from its window, count the
// colours and turn them into a contrast ratio, and the tests walk through the pages and judge
// those ratios together with plain geometry. The fixture first builds one station in a fresh
// folder, with a database of six cameras and a save folder with two captures of the first, then
// opens it in a server object. That order matters, as the pages built later take their data from
// it. Tests share that station, while the record of message boxes is new for each test.
static void initPictures()
{
    // Q_INIT_RESOURCE declares an external function, so it cannot be expanded inside a namespace;
    // that is why this helper stands outside the anonymous one below.
    Q_INIT_RESOURCE(shell);
    Q_INIT_RESOURCE(pictures);
}

namespace {

// True only when the program started, ended by itself within 60 seconds and returned 0. Its output
// goes to the test's own console, so a failing script explains itself there.
bool sh(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Relative luminance as WCAG defines it: each channel is made linear, then weighted by how bright
// the eye finds it. The weights add up to 1, so black gives 0 and white 1. The scale is not even:
// grey 128 gives about 0.22, and a grey must reach 188 to pass 0.5.
double luminance(QRgb c)
{
    auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
}

// The WCAG contrast ratio, the same whichever colour comes first: 1 for equal colours, 21 for
// black on white (1.05 / 0.05). The 0.05 also keeps the division defined for black.
double contrast(QRgb a, QRgb b)
{
    double la = luminance(a), lb = luminance(b);
    if (la < lb)
        std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

// Grabs the window and not the widget, so that a transparent widget comes with the background its
// parents paint and with whatever is drawn over it. RGB32 gives each pixel the same alpha, so
// equal colours count as one key in the callers' hashes.
QImage onScreen(QWidget* w)
{
    return w->window()
        ->grab(QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()))
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The most common colour a widget shows.
QRgb backgroundOf(QWidget* w)
{
    const QImage image = onScreen(w);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    // On a tie the colour met first wins, and QHash iterates in no fixed order, so the result is
    // firm only where one colour clearly dominates. An image without pixels gives 0.
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    return background;
}

// The contrast of what a widget draws as it shows on screen: its most
// common colour is the background, the pixel farthest from it the ink.
double inkContrast(QWidget* w, QRect area = QRect())
{
    const QImage image = onScreen(w);
    // A null area stands for the whole widget. Other areas are in widget coordinates and are cut
    // to the picture, so pixel() is not asked for points outside it.
    const QRect r = area.isNull() ? image.rect() : area & image.rect();
    QHash<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    // Starts at the lowest possible ratio, so a widget of one flat colour, or an area without
    // pixels, gives 1 and fails the callers' checks. A single pixel of a far colour is enough to
    // raise the result, which is why callers must keep frames and arrows out of the area.
    double best = 1;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        best = std::max(best, contrast(background, it.key()));
    return best;
}

// Names a widget in failure messages by class, object name and the first 20 characters of its
// text; a widget without a "text" property shows empty quotes.
QString widgetName(QWidget* w)
{
    return QStringLiteral("%1 %2 \"%3\"")
        .arg(QLatin1String(w->metaObject()->className()), w->objectName(),
             w->property("text").toString().left(20));
}

// The station is built once for the suite because that runs scripts and makes image files. Tests
// only read it through `base`, so one test's changes to files there would reach the next.
class PagesLook : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        initPictures();
        // Started as the station is, from the programs' folder, where the
        // build drew the marker icons.
        QDir::setCurrent(QStringLiteral(SKYLOOK_BIN_DIR));
        base = new QString(suitetest::freshDir("station"));
        // The script takes the password from the environment. It is removed right after, so
        // programs started later do not inherit it.
        qputenv("SKYLOOK_ADMIN_PASSWORD", "Tr1al-pass");
        ASSERT_TRUE(sh("bash", {suitetest::sourceDir() + "/scripts/make-station-db.sh", *base, "admin"}));
        qunsetenv("SKYLOOK_ADMIN_PASSWORD");
        const QString db = *base + "/VXQData.db";
        QStringList sql;
        for (int k = 1; k <= 6; ++k)
            sql << QStringLiteral("insert into CAMERA_INFO_T (CamSN, CamID, CamName, Camtype, CamIP, CamPlace, CamLon, "
                                  "CamLat) values ('SKY0000000%1','%1','field camera %1','4','127.0.0.%1',"
                                  "'experimental plot number %1',116.3%1,39.9%1);")
                       .arg(k);
        // The database must name the same folder that savefolder::make fills below, or the station
        // would look for its captures elsewhere.
        sql << QStringLiteral("update HIGHT_INFO_T set SavePath='%1/pictures';").arg(*base);
        for (const QString& s : sql)
            ASSERT_TRUE(sh("sqlite3", {db, s})) << s.toStdString();
        QString error;
        // One camera with two captures, hence two paths. The camera's name is that of the first
        // row inserted above and is also the folder name the tests open; the tests take first() of
        // its capture folders without a check and rely on this assertion.
        ASSERT_EQ(savefolder::make(*base + "/pictures", {"--cameras", "field camera 1", "--groups", "2"}, &error).size(),
                  2)
            << error.toStdString();
        // Set before the server object is created, so code that reads the variable from here on
        // finds this suite's folder and not the one of the user running the tests.
        qputenv("SKYLOOK_HOME", base->toUtf8());
        auto* hub = new CMyServer;
        Public::shared()->m_pServer = hub;
        ASSERT_EQ(hub->openLocalDb(*base), 0);
    }
    // The pages are looked at as they are: no box stands over them.
    void TearDown() override { EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join("\n").toStdString(); }

    // Does nothing without the variable, so ordinary runs write no pictures. It is static so that
    // visitToolBoxes, which is no member, can be handed it as a plain function.
    static void shot(QWidget* w, const QString& name)
    {
        const QString dir = qEnvironmentVariable("SKYLOOK_SHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        w->grab().save(QStringLiteral("%1/%2.png").arg(dir, name));
    }

    static QString* base;
    boardfixture::Boxes boxes;
};
QString* PagesLook::base = nullptr;

const QSize kSizes[] = {{1600, 900}, {1920, 1080}};

} // namespace

// Every picture path the pages' sources name (":/..." resources, one per
// colour scheme for "color%1") loads, and so do the map's marker icons.
TEST_F(PagesLook, EveryPictureThePagesNameLoads)
{
    // A path counts only after a quote, "url(" or "qrc", and the capture starts at the colon, the
    // form QPixmap takes: both "qrc:/a.png" and "url(:/a.png)" give ":/a.png". The character set
    // includes %, so paths with a %1 still to be filled are found too.
    const QRegularExpression ref(QStringLiteral("(?:\"|url\\(|qrc)(:/[A-Za-z0-9_/%.-]+\\.png)"));
    QStringList paths;
    for (const char* folder : {"station/shell", "station/ui"}) {
        QDirIterator it(suitetest::sourceDir() + "/" + folder, {"*.cpp", "*.h", "*.qml"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (file.contains("/tests/"))
                continue;
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            auto m = ref.globalMatch(QString::fromUtf8(f.readAll()));
            while (m.hasNext()) {
                const QString path = m.next().captured(1);
                // Such a path is a pattern and no file; it is replaced by its five numbered forms,
                // and each of them must load.
                if (path.contains("%1"))
                    for (int k = 1; k <= 5; ++k)
                        paths << path.arg(k);
                else
                    paths << path;
            }
        }
    }
    paths.removeDuplicates();
    // Guards against an empty success: if the folders moved or the pattern stopped matching, no
    // path would be found and none could be broken.
    ASSERT_GT(paths.size(), 30);
    // Failures are collected and reported together, so one run names each missing picture.
    QStringList broken;
    for (const QString& p : paths)
        if (QPixmap(p).isNull())
            broken << p;
    for (int state = 0; state <= 5; ++state) {
        const QString icon = Gis_Widget::iconBase() + Gis_Widget::iconPath(state);
        if (QPixmap(icon).isNull())
            broken << icon;
    }
    EXPECT_TRUE(broken.isEmpty()) << broken.join(", ").toStdString();
}

// Text (values, table headers) that reads on its background, on every page
// of a tool box.
void expectReadable(QWidget* page, const QString& what)
{
    // Looks at descendants at any depth but not at `page` itself. Widgets are measured as they
    // stand on screen, so the page must be shown and laid out before the call.
    for (QWidget* w : page->findChildren<QWidget*>()) {
        // Hidden widgets have nothing on screen to measure, and very small ones no room for text.
        // Everything derived from QAbstractButton is left out, check boxes and radio buttons
        // included.
        if (!w->isVisible() || w->width() < 8 || w->height() < 8 || w->inherits("QAbstractButton"))
            continue;
        const bool header = w->inherits("QHeaderView");
        // QComboBox has no "text" property and a header has none either, so they are let through
        // by class; otherwise the text test would drop them unmeasured.
        if (!header && w->property("text").toString().trimmed().isEmpty() && !w->inherits("QAbstractSpinBox")
            && !w->inherits("QComboBox"))
            continue;
        // Inside an editor's frame, left of its arrows: the value's own text.
        const bool editor = w->inherits("QAbstractSpinBox") || w->inherits("QComboBox") || w->inherits("QLineEdit");
        // A dark frame or arrow would count as ink and hide a pale value. For an editor of 200x24
        // this leaves 174x16, starting at (4,4). Other widgets pass a null rectangle and are
        // measured whole.
        const QRect inside = editor ? w->rect().adjusted(4, 4, -22, -4) : QRect();
        // On white, a ratio of 3 lets grey 148 pass (3.03) and stops grey 149 (2.995).
        EXPECT_GE(inkContrast(w, inside), 3.0) << what.toStdString() << ": " << widgetName(w).toStdString();
        // A header is a light band over the light rows, as the page is.
        if (header)
            EXPECT_GT(luminance(backgroundOf(w)), 0.5) << what.toStdString() << ": dark header";
    }
}

// Opens the tool box pages one after another, as only the current one is visible and so
// measurable. The short wait lets the event loop lay out and paint the new page. Afterwards each
// box is back on its first page, so a later pass starts from the same state.
void visitToolBoxes(QWidget* page, const QString& name, const QString& tag,
                    const std::function<void(QWidget*, const QString&)>& shot)
{
    for (QToolBox* box : page->findChildren<QToolBox*>()) {
        for (int k = 0; k < box->count(); ++k) {
            box->setCurrentIndex(k);
            QTest::qWait(30);
            const QString what = QStringLiteral("%1-%2-%3").arg(name).arg(k).arg(tag);
            shot(page->window(), what);
            expectReadable(box->widget(k), what);
        }
        box->setCurrentIndex(0);
    }
}

// One window serves both sizes, so each pass must undo what it did: the list scrolled back, the
// tool boxes on their first page, the typed path cleared, the exposure panel hidden. A step added
// here has to clean up likewise, or the second size is judged in a changed state.
TEST_F(PagesLook, PagesAtBothSizes)
{
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const QSize size : kSizes) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        window.setGeometry(QRect(QPoint(0, 0), size));
        QTest::qWait(100);

        // Camera list: every column can be brought into view with the scroll bar.
        window.showStatePage();
        QTest::qWait(50);
        shot(&window, "state-" + tag);
        QTableWidget* cameras = window.statePage()->table();
        ASSERT_GT(cameras->rowCount(), 0);
        const int last = cameras->columnCount() - 1;
        QScrollBar* sideways = cameras->horizontalScrollBar();
        // Column positions are relative to the viewport and fall as the list scrolls. With a
        // viewport of 1200, a last column at 1300 of width 100 ends at 1400, so it needs a bar;
        // scrolled by 200 it ends at 1200 and just fits.
        if (cameras->columnViewportPosition(last) + cameras->columnWidth(last) > cameras->viewport()->width()) {
            EXPECT_TRUE(sideways->isVisible()) << "no scroll bar to reach the last columns";
            sideways->setValue(sideways->maximum());
            QTest::qWait(20);
            EXPECT_LE(cameras->columnViewportPosition(last) + cameras->columnWidth(last),
                      cameras->viewport()->width())
                << "the last column stays out of reach";
            shot(&window, "state-scrolled-" + tag);
            sideways->setValue(0);
        }
        expectReadable(cameras, "camera list");

        // Camera settings, system settings: every tool box page reads.
        window.statePage()->setRowSelected("SKY00000001");
        window.showCameraSetPage();
        QTest::qWait(50);
        visitToolBoxes(window.cameraSetPage(), "camera-set", tag, &PagesLook::shot);
        window.showSystemPage();
        QTest::qWait(50);
        visitToolBoxes(window.systemPage(), "system", tag, &PagesLook::shot);

        // Data page: the tree header reads; the settings column fits without
        // sideways scrolling and keeps its place while a long path is typed.
        window.slotOnDataManagementTab();
        QTest::qWait(50);
        window.dataPage()->setClientRootDir(*base + "/pictures");
        QTest::qWait(50);
        shot(&window, "data-" + tag);
        EXPECT_GE(inkContrast(window.dataPage()->cameraTree()->header()), 3.0) << "data tree header";
        EXPECT_GT(luminance(backgroundOf(window.dataPage()->cameraTree()->header())), 0.5) << "dark data tree header";
        auto* area = window.dataSetPage()->findChild<QScrollArea*>("scrollArea");
        ASSERT_NE(area, nullptr);
        // A scroll bar with a maximum of 0 has nowhere to go, which means that the content is no
        // wider than the viewport.
        EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << "settings column scrolls sideways";
        // A capture picked for registration fills the reference band list.
        auto* panels = window.dataSetPage()->findChild<RegistrationPanels*>();
        ASSERT_NE(panels, nullptr);
        const QString camera = *base + "/pictures/field camera 1";
        panels->scanRegistrationFolder(camera + "/" + QDir(camera).entryList(QDir::Dirs | QDir::NoDotAndDotDot).first());
        QTest::qWait(30);
        // Checked again because a filled list may ask for more width than an empty one.
        EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << "settings column scrolls sideways with a capture picked";
        auto* edit = window.dataSetPage()->findChild<QLineEdit*>("lineEdit_6");
        ASSERT_NE(edit, nullptr);
        const QRect before = edit->geometry();
        edit->setFocus();
        // Sent as key events, so the editor reacts to each character as it does for an operator.
        // The geometry taken before is relative to the parent, so a shift or a change of size both
        // show.
        QTest::keyClicks(edit, QStringLiteral("/a/rather/long/output/folder/name/that/goes/on/and/on/and/on/and/on"));
        QTest::qWait(30);
        EXPECT_EQ(edit->geometry(), before) << "the settings column moved while typing";
        EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << "settings column scrolls sideways after typing";
        shot(&window, "data-typed-" + tag);
        edit->clear();

        // The exposure panel covers the page under it and shows its read-outs whole.
        window.showStatePage();
        auto* exposure = window.findChild<ExposureSetWidget*>();
        ASSERT_NE(exposure, nullptr);
        exposure->setFixedWidth(exposure->parentWidget()->width());
        // The second argument matches the six wavelengths in the list. Filling the panel before it
        // is shown gives the labels checked below their real texts.
        exposure->updateExposureInfo("SKY00000001", 6, {555, 660, 720, 840, 450, 950});
        exposure->show();
        exposure->raise();
        QTest::qWait(50);
        shot(&window, "exposure-" + tag);
        QImage magenta(exposure->size(), QImage::Format_RGB32);
        magenta.fill(Qt::magenta);
        // DrawChildren alone leaves out DrawWindowBackground, so render() does not fill in a
        // background by itself. Whatever the panel does not paint stays magenta, and one such
        // pixel fails the check.
        exposure->render(&magenta, QPoint(), QRegion(), QWidget::DrawChildren);
        int seeThrough = 0;
        for (int y = 0; y < magenta.height(); ++y)
            for (int x = 0; x < magenta.width(); ++x)
                seeThrough += magenta.pixel(x, y) == QColor(Qt::magenta).rgb();
        EXPECT_EQ(seeThrough, 0) << "the exposure panel leaves what is under it showing";
        // A label without word wrap gives the width of its text as its minimum hint; a narrower
        // label cuts the text off.
        for (QLabel* l : exposure->findChildren<QLabel*>())
            if (l->isVisible() && !l->text().isEmpty())
                EXPECT_GE(l->width(), l->minimumSizeHint().width()) << widgetName(l).toStdString() << " clipped";
        exposure->hide();
    }
}

// The calibration page shows each band image whole at both sizes: its
// image column scrolls to every one.
TEST_F(PagesLook, CalibrationPage)
{
    const QString camera = *base + "/pictures/field camera 1";
    const QString group = camera + "/" + QDir(camera).entryList(QDir::Dirs | QDir::NoDotAndDotDot).first();
    QStringList bands;
    for (const char* band : {"555nm", "660nm", "720nm", "840nm"})
        bands << QStringLiteral("%1/IMG_0001_%2.tif").arg(group, QLatin1String(band));
    for (const QSize size : kSizes) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        mainWidget page;
        page.setRefComputeInfo({{"dir", group}, {"out", *base + "/out"}, {"ref", QVariantList{0.5, 0.5, 0.5, 0.5}}});
        page.show();
        // Keeps the page's own width, at most the screen's, and makes it 40 pixels lower than the
        // screen: 860 high at 900 and 1040 at 1080.
        page.setGeometry(QRect(QPoint(0, 0), size).intersected(QRect(0, 0, page.width(), size.height() - 40)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        page.addCalibrationFiles(bands);
        QTest::qWait(100);
        shot(&page, "calibration-" + tag);
        // Only a direct child is accepted, so a scroll area of the same name deeper in the page
        // cannot be taken for the image column.
        auto* column = page.findChild<QScrollArea*>("scrollArea", Qt::FindDirectChildrenOnly);
        ASSERT_NE(column, nullptr);
        for (int k = 0; k < bands.size(); ++k) {
            imageWidget* view = page.imageView(k);
            ASSERT_NE(view, nullptr);
            column->ensureWidgetVisible(view, 0, 0);
            QTest::qWait(20);
            // The view's rectangle in viewport coordinates. In a viewport 700 high, an image at y
            // 500 and 220 high would end at 720 and count as cropped, however far the column was
            // scrolled.
            const QRect shown(view->mapTo(column->viewport(), QPoint(0, 0)), view->size());
            EXPECT_TRUE(column->viewport()->rect().contains(shown))
                << "band " << k << " image cropped: " << shown.y() << "+" << shown.height() << " in "
                << column->viewport()->height();
            if (k == 1)
                shot(&page, "calibration-scrolled-" + tag);
        }
    }
}

// The statistics form's date editors, on the capture groups of a camera,
// step with Up and Down once clicked: the end moves later, the start earlier.
TEST_F(PagesLook, DateEditorsStepWithArrowKeys)
{
    const QString camera = *base + "/pictures/field camera 1";
    QStringList files;
    // One picture per capture, so the form gets two files from two capture folders to build its
    // date range from.
    for (const QString& g : QDir(camera).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        files << camera + "/" + g + "/IMG_0001_RGB.jpg";
    for (const QSize size : kSizes) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        dataStatisticsForm form;
        form.setIndexInfo(0, "_ndvi", camera);
        form.setGroupFiles(false, files, {}, 0);
        form.setGeometry(QRect(QPoint(0, 0), size));
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // Qt reports a focus widget only for the active window; without this the focus check after
        // the click would fail.
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        shot(&form, QStringLiteral("statistics-%1x%2").arg(size.width()).arg(size.height()));
        const struct {
            QDateTimeEdit* edit;
            Qt::Key away, back;
        } cases[] = {{form.endEdit(), Qt::Key_Up, Qt::Key_Down}, {form.startEdit(), Qt::Key_Down, Qt::Key_Up}};
        for (const auto& c : cases) {
            // Clicks near the left edge, on the text and away from the arrows at the right, which
            // would step the value themselves.
            QTest::mouseClick(c.edit, Qt::LeftButton, {}, QPoint(8, c.edit->height() / 2));
            ASSERT_EQ(QApplication::focusWidget(), c.edit) << c.edit->objectName().toStdString() << " takes no focus";
            const QDateTime before = c.edit->dateTime();
            // Keys go to whatever holds the focus and not straight to the editor. If the first
            // step made the editor lose focus, the second key would land elsewhere and the value
            // would not return.
            QTest::keyClick(QApplication::focusWidget(), c.away);
            EXPECT_NE(c.edit->dateTime(), before) << c.edit->objectName().toStdString() << " ignores a key";
            QTest::keyClick(QApplication::focusWidget(), c.back);
            EXPECT_EQ(c.edit->dateTime(), before) << c.edit->objectName().toStdString();
        }
    }
}
