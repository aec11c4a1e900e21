// The element dialogs of the layout window, run modally as the layout runs
// them: what each hands over when confirmed at once, after changes, after
// a cancelled font dialog, and when closed without confirming; and the
// layout window drawing what its dialogs hand over.
#include "CaddFicGraticuleDialog.h"
#include "CaddLegendDialog.h"
#include "CaddNorthDialog.h"
#include "CaddScaleDialog.h"
#include "CaddTitleDialog.h"
#include "CreateMapDialog.h"

#include <framekit/FramekitServices.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDialog>
#include <QGraphicsItemGroup>
#include <QGraphicsPixmapItem>
#include <QGraphicsTextItem>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {

// Runs `act` on the next modal widget of type T once it shows (bounded
// wait), while the caller runs its modal loop.
template <typename T>
void whenShown(std::function<void(T*)> act)
{
    // Both objects outlive this call, which returns before the dialog exists. The callback frees
    // them on its last tick: the clock directly, the timer through deleteLater because its own
    // signal is still being delivered.
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, act] {
        // Looks at the topmost modal widget. While a title dialog is on top and a QFontDialog is
        // awaited, the cast gives null and polling goes on. After 10 s the polling ends without
        // calling act.
        T* widget = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!widget && clock->elapsed() < 10000)
            return;
        // Stopping comes before act, since act may click a button that opens another modal loop; a
        // further tick there would read the freed clock.
        timer->stop();
        timer->deleteLater();
        delete clock;
        if (widget)
            act(widget);
    });
    // The ticks need a running event loop, so arm this before the click that opens the dialog:
    // that click does not return until the dialog has closed.
    timer->start(10);
}

// A font chosen in the font dialog (or the dialog cancelled).
void answerFontDialog(const QFont& font, bool accept)
{
    // The font is set even when the dialog is then cancelled, so a caller that wrongly took a
    // rejected font would end up with this one.
    whenShown<QFontDialog>([font, accept](QFontDialog* d) {
        d->setCurrentFont(font);
        accept ? d->accept() : d->reject();
    });
}

// Runs the dialog modally; `act` runs inside its loop.
template <typename D>
void run(D& dialog, std::function<void(D&)> act)
{
    // The call is queued before exec() and fires once the dialog's loop runs. act has to close the
    // dialog, or exec() never returns. Capturing the dialog by reference holds because exec()
    // blocks until then.
    QTimer::singleShot(0, [&dialog, act] { act(dialog); });
    dialog.exec();
}

// family() gives back the requested name, so the check does not depend on simSun being installed.
// The weight of 8 is a value of its own, separate from the point size of 8.
void expectDefaultFont(const QFont& f)
{
    EXPECT_EQ(f.family(), "simSun");
    EXPECT_EQ(f.pointSize(), 8);
    EXPECT_EQ(f.weight(), 8);
    EXPECT_FALSE(f.italic());
}

// kChosen is the font that gets accepted and kOther the one that gets cancelled. They differ from
// each other and from the default in family and size (14, 20 and 8 points), so a mix-up shows.
const QFont kChosen("DejaVu Sans", 14);
const QFont kOther("DejaVu Serif", 20);

} // namespace

TEST(TitleDialog, ConfirmedAtOnceHandsOverAnEmptyTitleInTheDefaultFont)
{
    CaddTitleDialog d(nullptr);
    EXPECT_EQ(d.windowTitle(), "图名");
    run<CaddTitleDialog>(d, [](CaddTitleDialog& x) { x.bt_ok->click(); });
    // The results are read after exec() has returned; the dialog is a local object, so its fields
    // are still there.
    EXPECT_TRUE(d.m_isOk);
    EXPECT_EQ(d.m_title, "");
    expectDefaultFont(d.m_font);
}

TEST(TitleDialog, AChosenFontSurvivesALaterCancelAndTheTextIsTakenAsTyped)
{
    CaddTitleDialog d(nullptr);
    run<CaddTitleDialog>(d, [](CaddTitleDialog& x) {
        // Each answer is armed before its click, because click() stays in the font dialog's loop.
        // The first poll has stopped by the time the second one is armed, so the two cannot answer
        // the same dialog.
        answerFontDialog(kChosen, true);
        x.pushButton->click();
        answerFontDialog(kOther, false);
        x.pushButton->click();
        // The spaces at both ends are deliberate: they must come back in m_title, so trimming the
        // text would break the test.
        x.lineEdit->setText(" 专题地图 ");
        x.bt_ok->click();
    });
    EXPECT_TRUE(d.m_isOk);
    EXPECT_EQ(d.m_title, " 专题地图 ");
    EXPECT_EQ(d.m_font.family(), kChosen.family());
    EXPECT_EQ(d.m_font.pointSize(), 14);
    // The input line shows the accepted font too, and the cancelled 20-point font must not have
    // reached it.
    EXPECT_EQ(d.lineEdit->font().pointSize(), 14);
}

TEST(NorthDialog, HandsOverTheChosenPictureOrTheFirst)
{
    struct Case { int row; const char* path; };
    // Row -1 means no picture is selected, which has to give the same path as choosing row 0. Row
    // 1 shows that the selection counts at all.
    for (const Case c : {Case{-1, ":/Chartroom/images/North1.png"}, Case{1, ":/Chartroom/images/North2.png"},
                         Case{0, ":/Chartroom/images/North1.png"}}) {
        CaddNorthDialog d(nullptr);
        // Fatal on a mismatch, because the cases below build an index for row 1.
        ASSERT_EQ(d.m_model->rowCount(), 2);
        EXPECT_EQ(d.m_item2->text(), "指北针2");
        run<CaddNorthDialog>(d, [c](CaddNorthDialog& x) {
            if (c.row >= 0)
                x.listView->setCurrentIndex(x.m_model->index(c.row, 0));
            else
                x.listView->setCurrentIndex(QModelIndex());
            x.pushButton->click();
        });
        EXPECT_TRUE(d.m_isOk);
        EXPECT_EQ(d.m_northPath, c.path) << c.row;
        // The path names a Qt resource, so loading it shows that the picture is built into the
        // binary under exactly this name.
        EXPECT_FALSE(QImage(d.m_northPath).isNull());
    }
}

TEST(LegendDialog, DefaultsAndFontsAsChosen)
{
    // Confirmed untouched, this dialog gives the defaults: a size of 30 x 15 and both fonts in the
    // default.
    CaddLegendDialog at(nullptr);
    run<CaddLegendDialog>(at, [](CaddLegendDialog& x) { x.pushButton->click(); });
    EXPECT_TRUE(at.m_isOk);
    EXPECT_EQ(QSize(at.m_width, at.m_height), QSize(30, 15));
    expectDefaultFont(at.m_titleFont);
    expectDefaultFont(at.m_classFont);

    CaddLegendDialog d(nullptr);
    run<CaddLegendDialog>(d, [](CaddLegendDialog& x) {
        answerFontDialog(kChosen, true);
        x.bt_btFont->click();
        answerFontDialog(kOther, false);
        x.bt_btFont->click();
        x.sb_width->setValue(0);
        // A spin box clamps what setValue gets to its range: 120 comes out as 99, while the 0 for
        // the width lies within the range and stays.
        x.sb_height->setValue(120);
        x.pushButton->click();
    });
    EXPECT_TRUE(d.m_isOk);
    EXPECT_EQ(QSize(d.m_width, d.m_height), QSize(0, 99));
    EXPECT_EQ(d.m_titleFont.pointSize(), 14);
    EXPECT_EQ(d.bt_btFont->font().pointSize(), 14);
    // The class font has not been touched, so the font chosen for the title must not spill over
    // into it.
    expectDefaultFont(d.m_classFont);
}

TEST(ScaleDialog, WhatEachChoiceHandsOver)
{
    // One run of the dialog: act makes the changes before OK is clicked, the other fields are what
    // must be handed over, and name marks the case in a failure message.
    struct Case
    {
        const char* name;
        std::function<void(CaddScaleDialog&)> act;
        int style, length;
        const char *unit, *position, *label;
    };
    const std::vector<Case> cases = {
        {"at once", [](CaddScaleDialog&) {}, 0, 200, "米", "刻度条上方", "米"},
        {"km then typed", [](CaddScaleDialog& x) {
             // Choosing a unit writes its name into the label. Text typed afterwards is kept, so
             // unit and label may differ: 千米 with 公里.
             x.cb_kdDanwei->setCurrentIndex(1);
             EXPECT_EQ(x.le_bz->text(), "千米");
             x.le_bz->setText("公里");
         }, 0, 200, "千米", "刻度条上方", "公里"},
        {"km, typed, back to m", [](CaddScaleDialog& x) {
             x.cb_kdDanwei->setCurrentIndex(1);
             x.le_bz->setText("x");
             // Going back to metres changes the unit again and so overwrites the typed "x" with 米.
             x.cb_kdDanwei->setCurrentIndex(0);
         }, 0, 200, "米", "刻度条上方", "米"},
        {"fourth picture, below, long", [](CaddScaleDialog& x) {
             x.listView->setCurrentIndex(x.m_model->index(3, 0));
             x.cb_bzWeizhi->setCurrentIndex(1);
             // Clamped to the upper end of the range, 200000. The "shortest" case does the same at
             // the lower end, where -5 becomes 1.
             x.sb_length->setValue(300000);
         }, 3, 200000, "米", "刻度条下方", "米"},
        {"shortest", [](CaddScaleDialog& x) { x.sb_length->setValue(-5); }, 0, 1, "米", "刻度条上方", "米"},
    };
    for (const Case& c : cases) {
        CaddScaleDialog d(nullptr);
        run<CaddScaleDialog>(d, [&c](CaddScaleDialog& x) {
            c.act(x);
            x.bt_ok->click();
        });
        EXPECT_TRUE(d.m_isOk) << c.name;
        EXPECT_EQ(d.m_style, c.style) << c.name;
        EXPECT_EQ(d.m_length, c.length) << c.name;
        EXPECT_EQ(d.m_unit, c.unit) << c.name;
        EXPECT_EQ(d.m_position, c.position) << c.name;
        EXPECT_EQ(d.m_label, c.label) << c.name;
    }
    // Cancel must both leave m_isOk false and end the modal loop with the dialog hidden.
    CaddScaleDialog cancelled(nullptr);
    run<CaddScaleDialog>(cancelled, [](CaddScaleDialog& x) { x.bt_cancel->click(); });
    EXPECT_FALSE(cancelled.m_isOk);
    EXPECT_FALSE(cancelled.isVisible());
    // The picture names count from 1 while m_style counts from 0, so style 3 goes with scale4.png.
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(QImage(QString(":/Chartroom/images/scale%1.png").arg(i)).size(), QSize(96, 24)) << i;
}

TEST(GraticuleDialog, TypeAndIntervalsNeverZero)
{
    CaddFicGraticuleDialog at(nullptr);
    run<CaddFicGraticuleDialog>(at, [](CaddFicGraticuleDialog& x) { x.bt_ok->click(); });
    EXPECT_TRUE(at.m_isOk);
    // Type 1 is what an untouched dialog gives; checking rb_labelAndGraticule below turns it into
    // 2.
    EXPECT_EQ(at.m_graticuleType, 1);
    EXPECT_DOUBLE_EQ(at.m_lonInterval, 0.001);
    EXPECT_DOUBLE_EQ(at.m_latInterval, 0.001);

    CaddFicGraticuleDialog d(nullptr);
    run<CaddFicGraticuleDialog>(d, [](CaddFicGraticuleDialog& x) {
        x.rb_labelAndGraticule->setChecked(true);
        // Asks for zero on purpose. The graticule maths refuses a step of zero, so the dialog has
        // to hand over something larger; the check leaves the exact minimum open.
        x.lonInterval->setValue(0);
        x.latInterval->setValue(0.25);
        x.bt_ok->click();
    });
    EXPECT_EQ(d.m_graticuleType, 2);
    EXPECT_GT(d.m_lonInterval, 0.0);
    EXPECT_DOUBLE_EQ(d.m_latInterval, 0.25);
}

TEST(ElementDialogs, ClosingWithoutConfirmingLeavesIsOkFalse)
{
    // m_isOk is what tells confirmed from closed. The dialogs are left through close() or
    // reject(), and both end exec().
    CaddTitleDialog title(nullptr);
    run<CaddTitleDialog>(title, [](CaddTitleDialog& x) { x.close(); });
    EXPECT_FALSE(title.m_isOk);
    CaddNorthDialog north(nullptr);
    run<CaddNorthDialog>(north, [](CaddNorthDialog& x) { x.reject(); });
    EXPECT_FALSE(north.m_isOk);
    CaddLegendDialog legend(nullptr);
    run<CaddLegendDialog>(legend, [](CaddLegendDialog& x) { x.close(); });
    EXPECT_FALSE(legend.m_isOk);
    CaddFicGraticuleDialog graticule(nullptr);
    run<CaddFicGraticuleDialog>(graticule, [](CaddFicGraticuleDialog& x) { x.close(); });
    EXPECT_FALSE(graticule.m_isOk);
}

// The layout window's buttons run the dialogs and draw what they hand over;
// a dialog closed without confirming adds nothing.
TEST(LayoutWindow, ElementButtonsDrawWhatTheDialogsHandOver)
{
    // The capture is read from the current directory by a relative name, so the test works in a
    // temporary one and goes back at the end.
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QImage frame(640, 480, QImage::Format_RGB32);
    frame.fill(Qt::darkGreen);
    ASSERT_TRUE(frame.save("captureMap.png"));
    CreateMapDialog dialog(640, 480);
    QString why;
    // The pick is 320 pixels wide (100 to 420) and 240 high (400 to 160). Its two eastings lie
    // 26000 m apart, which the scale bar check below relies on.
    ASSERT_TRUE(dialog.placeCapture(100, 400, 420, 160, 116.05, 40.05, 116.35, 39.75, 420000.0, 446000.0, &why));
    auto& page = dialog.page();
    // Counted after the map is placed, so that an item added by a cancelled dialog would show as a
    // difference.
    const int before = page.scene()->items().size();

    whenShown<CaddTitleDialog>([](CaddTitleDialog* d) { d->close(); });
    // Buttons are looked up by object name; renaming one in the window makes findChild return null
    // here. The click returns after the dialog has closed.
    dialog.findChild<QPushButton*>("bt_title")->click();
    EXPECT_EQ(page.scene()->items().size(), before);
    EXPECT_EQ(page.info().titleText, "");

    whenShown<CaddTitleDialog>([](CaddTitleDialog* d) {
        d->lineEdit->setText("北京");
        d->bt_ok->click();
    });
    dialog.findChild<QPushButton*>("bt_title")->click();
    EXPECT_EQ(page.info().titleText, "北京");
    expectDefaultFont(page.info().titleFont);

    whenShown<CaddNorthDialog>([](CaddNorthDialog* d) {
        d->listView->setCurrentIndex(d->m_model->index(1, 0));
        d->pushButton->click();
    });
    dialog.findChild<QPushButton*>("bt_north")->click();
    EXPECT_EQ(page.info().northPath, ":/Chartroom/images/North2.png");

    whenShown<CaddScaleDialog>([](CaddScaleDialog* d) {
        d->listView->setCurrentIndex(d->m_model->index(3, 0));
        // The unit has to be set before the label text, because changing the unit would overwrite
        // the 公里 typed below.
        d->cb_kdDanwei->setCurrentIndex(1);
        d->cb_bzWeizhi->setCurrentIndex(1);
        d->le_bz->setText("公里");
        d->sb_length->setValue(160);
        d->bt_ok->click();
    });
    dialog.findChild<QPushButton*>("bt_scale")->click();
    EXPECT_EQ(page.info().scaleStyle, 3);
    // The bar has eight segments, so a length of 160 pixels gives 20 pixels each.
    EXPECT_EQ(page.info().scaleLine, 20);
    EXPECT_EQ(page.info().scaleOffY, 20);
    EXPECT_EQ(page.info().scaleBiaozhu, "公里");
    // 26 km over the 320-pixel map, 160 pixels of it in kilometres.
    EXPECT_DOUBLE_EQ(page.info().scaleLength, 13.0);

    whenShown<CaddFicGraticuleDialog>([](CaddFicGraticuleDialog* d) {
        d->rb_labelAndGraticule->setChecked(true);
        d->lonInterval->setValue(0.1);
        d->latInterval->setValue(0.1);
        d->bt_ok->click();
    });
    dialog.findChild<QPushButton*>("bt_graticule")->click();
    EXPECT_EQ(page.info().graticuleStyle, 2);
    EXPECT_DOUBLE_EQ(page.info().graticuleLonInterval, 0.1);

    whenShown<CaddLegendDialog>([](CaddLegendDialog* d) {
        d->sb_width->setValue(40);
        d->sb_height->setValue(12);
        d->pushButton->click();
    });
    dialog.findChild<QPushButton*>("bt_tuli")->click();
    EXPECT_EQ(page.info().legendSize, QSize(40, 12));
    // Reads the text items from the scene itself, because page.info() alone would not show that
    // something was drawn. The last scale label joins the number and the label text: 13公里.
    QStringList texts;
    for (QGraphicsItem* item : page.scene()->items())
        if (auto* t = dynamic_cast<QGraphicsTextItem*>(item))
            texts << t->toPlainText();
    EXPECT_TRUE(texts.contains("北京"));
    EXPECT_TRUE(texts.contains("13公里"));
    QDir::setCurrent(old);
}
