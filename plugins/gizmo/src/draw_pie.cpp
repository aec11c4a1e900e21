/*
 * Shows obstacle counts per category as a table, a pie and a legend. setPieData fills parallel
 * lists of names, counts and colours, where one index means one category, and builds the table
 * from them. paintEvent then draws pie and legend from the same lists at fixed window positions.
 */
#include "draw_pie.h"

#include "PieLayout.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

draw_pie::draw_pie(QWidget* parent) : BaseWindow(parent)
{
    setObjectName("draw_pie");
    resize(640, 533);
    setWindowTitle("draw_pie");
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName("verticalLayout");
    layout->setSpacing(6);
    layout->setContentsMargins(11, 11, 11, 11);
    auto* label = new QLabel("障碍物统计情况：", this);
    label->setObjectName("label");
    layout->addWidget(label);
    m_table = new QTableView(this);
    m_table->setObjectName("tableView");
    m_table->setShowGrid(false);
    // The chart is painted on the window and shows through the table.
    m_table->setStyleSheet("QTableView { background: transparent; }");
    // The viewport is a widget of its own and would otherwise fill its background over the chart.
    m_table->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_table);
    m_titleBar->setTitleContent("障碍物统计信息", 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();
    resize(800, 600);
}

draw_pie::~draw_pie() = default;

// Appends to the lists and the total without clearing them, which is why it expects a single call.
// A counts list shorter than names gives 0 for the missing entries, since QList::value returns a
// default. Colours are asked for from 1 upwards.
void draw_pie::setPieData(const QStringList& names, const QList<int>& counts)
{
    for (int i = 0; i < names.size(); ++i) {
        m_names << names[i];
        m_counts << counts.value(i);
        m_colours << gizmo::pieColour(i + 1);
        m_total += counts.value(i);
    }
    m_table->setShowGrid(true);
    m_table->setGridStyle(Qt::DotLine);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    auto* model = new QStandardItemModel(m_table);
    model->setHorizontalHeaderLabels(QString("障碍物类别,数目").split(','));
    model->appendRow({new QStandardItem("障碍物总数"), new QStandardItem(QString::number(m_total))});
    for (int i = 0; i < m_names.size(); ++i)
        model->appendRow({new QStandardItem(m_names[i]), new QStandardItem(QString::number(m_counts[i]))});
    m_table->setModel(model);
    m_table->show();
}

void draw_pie::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::NoBrush);
    // Puts the origin at the pie's centre, so the slice boxes are offsets from window point (300,
    // 400) and the radius is 120.
    painter.translate(300, 400);
    const QRectF pie(-120, -120, 240, 240);
    const QList<gizmo::PieSlice> slices = gizmo::pieSlices(m_counts);
    for (int i = 0; i < slices.size(); ++i) {
        painter.setBrush(QBrush(m_colours[i], Qt::SolidPattern));
        QPainterPath path;
        // Starting at the centre makes the filled arc a wedge; arcTo takes degrees,
        // counter-clockwise from three o'clock.
        path.moveTo(0, 0);
        path.arcTo(pie, slices[i].start, slices[i].sweep);
        painter.drawPath(path);
        painter.setPen(Qt::white);
        painter.drawText(slices[i].box, Qt::AlignCenter, slices[i].label);
    }
    // Labels are drawn again after all wedges, because a later wedge can cover part of an earlier
    // label.
    painter.setPen(Qt::white);
    for (const gizmo::PieSlice& s : slices)
        painter.drawText(s.box, Qt::AlignCenter, s.label);
    painter.setBrush(Qt::NoBrush);
    // White like the slice labels: the frame paints no background here, so
    // the chart stands on the window's dark ground, where black names could
    // not be read.
    painter.setPen(Qt::white);
    // This adds to the first translation: the origin is now (80, 145), so the first name lands at
    // window point (545, 445) and the next one 30 pixels lower.
    painter.translate(-220, -255);
    QFont font;
    font.setPixelSize(15);
    painter.setFont(font);
    int y = 300;
    for (const QString& name : m_names) {
        painter.drawText(QRect(465, y, 80, 16), Qt::AlignLeft, name);
        y += 30;
    }
    y = 303;
    painter.setPen(Qt::NoPen);
    for (const QColor& c : m_colours) {
        painter.fillRect(QRect(450, y, 15, 15), c);
        y += 30;
    }
    QWidget::paintEvent(event);
}
