// The region drawing view as the operator uses it: clicks on the image,
// a right click to finish, the refusals, and the crossing test as a table.
#include "boardfixture.h"
#include "imagewidget.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

TEST(RegionView, CrossingTable)
{
    struct Case {
        QStringList vertices;
        bool crosses;
    } cases[] = {
        {{"0,0", "10,0", "10,10", "0,10"}, false},           // square
        {{"0,0", "10,10", "10,0", "0,10"}, true},            // bow tie
        {{"0,0", "10,0", "5,5", "10,10", "0,10"}, false},    // concave
        {{"0,0", "10,0", "10,10", "5,0", "0,10"}, false},    // touching at a vertex
        {{"0,0", "10,0", "0,0", "10,0"}, false},             // collinear overlap
        {{"0,0", "20,0", "20,10", "5,-5", "0,10"}, true},    // edge through another
        {{"3,3"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MyQGraphicsView::isSelfIntersecting(c.vertices), c.crosses) << c.vertices.join(";").toStdString();
}

TEST(RegionView, VertexText)
{
    EXPECT_EQ(MyQGraphicsView::vertexText({512, 300.5}), "512,300.5");
    EXPECT_EQ(MyQGraphicsView::vertexText({100.25, 7}), "100.25,7");
    EXPECT_EQ(MyQGraphicsView::vertexText({1279.999999, -0.5}), "1280,-0.5");
}

class Drawing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString file = suitetest::freshDir("view") + "/board.png";
        QImage image(1080, 1280, QImage::Format_Grayscale8);
        image.fill(90);
        ASSERT_TRUE(image.save(file));
        widget.setImageFile(file, 3);
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    }
    // A click at an image pixel, through the view's own mapping.
    void click(Qt::MouseButton button, QPointF pixel = {})
    {
        MyQGraphicsView* v = widget.view();
        QTest::mouseClick(v->viewport(), button, {}, v->mapFromScene(pixel));
    }
    QString vertexAt(QPointF pixel)
    {
        MyQGraphicsView* v = widget.view();
        return MyQGraphicsView::vertexText(v->mapToScene(v->mapFromScene(pixel)));
    }
    boardfixture::Boxes boxes;
    imageWidget widget;
};

TEST_F(Drawing, QuadrilateralIsEmittedWithTheViewIndex)
{
    EXPECT_NEAR(widget.view()->zoom(), 1 / (1.3 * 1.3 * 1.3), 1e-9);
    QSignalSpy spy(&widget, &imageWidget::signalPolygon);
    const QPointF pts[] = {{100, 100}, {400, 110}, {390, 500}, {90, 480}};
    QStringList expected;
    for (QPointF p : pts) {
        click(Qt::LeftButton, p);
        expected << vertexAt(p);
    }
    click(Qt::RightButton);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toInt(), 3);
    EXPECT_EQ(spy[0][1].toStringList(), expected);
    EXPECT_EQ(widget.getPolygonPoints(), expected);
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join("\n").toStdString();

    // A right click without vertices clears the region.
    click(Qt::RightButton);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_TRUE(spy[1][1].toStringList().isEmpty());
}

TEST_F(Drawing, RefusalsKeepOrDropTheVerticesAsTheOperatorExpects)
{
    QSignalSpy spy(&widget, &imageWidget::signalPolygon);
    // A bow tie is refused and nothing is emitted.
    for (QPointF p : {QPointF(100, 100), QPointF(400, 400), QPointF(400, 100), QPointF(100, 400)})
        click(Qt::LeftButton, p);
    click(Qt::RightButton);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(boxes.seen.value(0), QStringLiteral("提示|选择RIO区域存在内交叉，请重新绘RIO区域！"));

    // Three vertices are too few, whatever the limit.
    widget.setMaxPolygonPoints(8);
    for (QPointF p : {QPointF(100, 100), QPointF(400, 100), QPointF(400, 400)})
        click(Qt::LeftButton, p);
    click(Qt::RightButton);
    EXPECT_EQ(boxes.seen.value(1), QStringLiteral("提示|请选择至少4个顶点！"));
    EXPECT_EQ(spy.count(), 0);

    // A click beyond the limit is refused; the vertices drawn so far stay.
    widget.setMaxPolygonPoints(4);
    for (QPointF p : {QPointF(100, 100), QPointF(400, 100), QPointF(400, 400), QPointF(100, 400), QPointF(50, 50)})
        click(Qt::LeftButton, p);
    EXPECT_EQ(boxes.seen.value(2), QStringLiteral("提示|本软件现阶段支持绘制4边形轮廓区域选取！"));
    click(Qt::RightButton);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][1].toStringList().size(), 4);
}
