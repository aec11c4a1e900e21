/*
 * Draws mean values per capture as a line chart above a table of series, or, for a mode other than
 * 0, a chart titled as a data histogram without the table. setMeanValueSeries sets the y scale and
 * the x names before it adds rows and points, since addData drops a point whose name has no x
 * position. Table row i, entry i of the widget lists and graph i belong together, and the slots
 * for visibility, colour and line style rely on that. The mouse handlers move or resize the widget
 * by the code that edgeAt gives.
 */
#include "reflectivitywidget.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDebug>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <cmath>

namespace {

// The layout makes the holder the parent of the inner widget, so whoever takes the holder owns
// both.
QWidget* centred(QWidget* inner)
{
    auto* holder = new QWidget;
    holder->setStyleSheet("background: transparent;");
    auto* h = new QHBoxLayout(holder);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(inner, 0, Qt::AlignCenter);
    return holder;
}

// Alpha is left out. The button's style is also where a series colour is kept, since
// changeGraphColor reads it back from the button's palette.
QString colourStyle(const QColor& c)
{
    return QStringLiteral("background-color: rgb(%1, %2, %3);").arg(c.red()).arg(c.green()).arg(c.blue());
}

} // namespace

reflectivityWidget::reflectivityWidget(QWidget* parent, int mode) : QWidget(parent)
{
    // Has to run first: it creates the plot and the tree, and sets the object names that findChild
    // looks up below.
    buildForm(mode);
    // Only a widget without a parent becomes a frameless window that stays on top; with a parent
    // it remains an ordinary child.
    if (!parent)
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowStaysOnTopHint);
    setMouseTracking(true);

    for (QCPAxis* axis : {m_plot->xAxis, m_plot->yAxis}) {
        axis->setTicks(true);
        axis->setTickLabels(true);
        axis->grid()->setVisible(true);
        axis->grid()->setSubGridVisible(false);
    }
    m_plot->yAxis2->setVisible(true);
    m_plot->yAxis2->setTicks(true);
    m_plot->yAxis2->setTickLabels(true);
    // The top and right axes copy each range change of the bottom and left ones, so dragging,
    // zooming and setRange keep opposite sides equal. Only the range is passed on, not the tick
    // labels.
    connect(m_plot->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), m_plot->xAxis2,
            qOverload<const QCPRange&>(&QCPAxis::setRange));
    connect(m_plot->yAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), m_plot->yAxis2,
            qOverload<const QCPRange&>(&QCPAxis::setRange));
    m_plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    m_plot->legend->setVisible(false);

    m_tree->setColumnCount(4);
    m_tree->setHeaderLabels({QStringLiteral("序号"), QStringLiteral("坐标"), QStringLiteral("颜色"),
                             QStringLiteral("线型")});
    m_tree->header()->setVisible(true);
    m_tree->header()->setDefaultAlignment(Qt::AlignCenter);
    m_tree->setColumnWidth(0, 120);
    m_tree->setColumnWidth(1, 180);
    m_tree->setColumnWidth(2, 180);
    m_tree->header()->setCascadingSectionResizes(true);
    m_tree->header()->setHighlightSections(false);
    m_tree->header()->setStretchLastSection(true);
    m_scroll->hide();

    if (mode == 0) {
        m_plot->yAxis->setRange(0, 1);
    } else {
        // These lookups depend on the names given in buildForm. A name changed there alone makes
        // findChild return null, and the call on it crashes.
        findChild<QWidget*>("widget")->hide();
        m_plot->xAxis->setRange(0, 1);
        m_plot->yAxis->setRange(0, 1);
        findChild<QLabel*>("label_2")->setText(QStringLiteral("数据直方图"));
    }
    m_plot->replot();

    // Codes sent to the owner: 2 after the chart has been cleared, 1 for a double click on the
    // plot, 0 for the close button.
    connect(findChild<QPushButton*>("pushButton"), &QPushButton::clicked, this, [this] {
        clearChart();
        emit signalEvent(2, QString());
    });
    connect(findChild<QPushButton*>("pushButton_2"), &QPushButton::clicked, this,
            &reflectivityWidget::slotOutExcelClicked);
    connect(m_plot, &QCustomPlot::mouseDoubleClick, this, [this] { emit signalEvent(1, QString()); });
    connect(findChild<QPushButton*>("pushButton_3"), &QPushButton::clicked, this,
            [this] { emit signalEvent(0, QString()); });
}

reflectivityWidget::~reflectivityWidget() = default;

void reflectivityWidget::buildForm(int mode)
{
    Q_UNUSED(mode);
    setObjectName("reflectivityWidget");
    setWindowTitle(QStringLiteral("反射率折线图"));
    resize(367, 501);
    setMaximumHeight(780);
    setStyleSheet("font-size:16px; font-family:'Microsoft YaHei'; font-weight:400; color:#000333;");
    auto* v = new QVBoxLayout(this);
    v->setObjectName("verticalLayout");
    v->setSpacing(0);
    v->setContentsMargins(0, 0, v->contentsMargins().right(), v->contentsMargins().bottom());

    auto* title = new QWidget(this);
    title->setObjectName("widget_2");
    title->setFixedHeight(50);
    auto* th = new QHBoxLayout(title);
    th->setObjectName("horizontalLayout_2");
    th->setContentsMargins(0, 18, 0, 0);
    auto* marker = new QLabel(title);
    marker->setObjectName("label");
    marker->setFixedSize(3, 15);
    marker->setStyleSheet("background:#0086D1;");
    auto* caption = new QLabel(QStringLiteral("光谱曲线"), title);
    caption->setObjectName("label_2");
    auto* close = new QPushButton(title);
    close->setObjectName("pushButton_3");
    close->setIcon(QIcon(":/img/login/close-hover.png"));
    close->setIconSize(QSize(14, 14));
    close->setFixedSize(20, 20);
    th->addWidget(marker);
    th->addWidget(caption);
    th->addStretch();
    th->addWidget(close);
    v->addWidget(title);
    title->hide(); // the owner draws its own frame

    auto* line = new QLabel(this);
    line->setObjectName("label_6");
    line->setFixedHeight(1);
    line->setStyleSheet("background:#E6E6E6;");
    v->addWidget(line);

    auto* group = new QGroupBox(this);
    group->setObjectName("plotGroup");
    group->setMinimumHeight(267);
    auto* gv = new QVBoxLayout(group);
    gv->setObjectName("verticalLayout_2");
    gv->setSpacing(1);
    gv->setContentsMargins(15, 5, 1, 1);
    m_plot = new QCustomPlot(group);
    m_plot->setObjectName("customPlot");
    m_plot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    gv->addWidget(m_plot);
    m_scroll = new QScrollBar(Qt::Horizontal, group);
    m_scroll->setObjectName("horizontalScrollBar");
    m_scroll->setFixedHeight(15);
    gv->addWidget(m_scroll);
    v->addWidget(group);
    // Row 0 of the plot layout holds the axes by default. Inserting a row moves them down and
    // makes room for the title, which the layout then owns.
    m_plot->plotLayout()->insertRow(0);
    m_title = new QCPTextElement(m_plot, QString());
    m_plot->plotLayout()->addElement(0, 0, m_title);

    auto* side = new QWidget(this);
    side->setObjectName("widget");
    auto* sv = new QVBoxLayout(side);
    sv->setObjectName("verticalLayout_4");
    sv->setSpacing(10);
    sv->setContentsMargins(15, 19, 9, 0);
    m_tree = new QTreeWidget(side);
    m_tree->setObjectName("treeWidget");
    m_tree->setMinimumHeight(100);
    sv->addWidget(m_tree);
    auto* line2 = new QLabel(side);
    line2->setObjectName("label_7");
    line2->setFixedHeight(1);
    line2->setStyleSheet("background:#E6E6E6;");
    sv->addWidget(line2);
    auto* frame = new QFrame(side);
    frame->setObjectName("frame");
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    auto* fh = new QHBoxLayout(frame);
    fh->setObjectName("horizontalLayout");
    fh->setSpacing(20);
    fh->setContentsMargins(0, 0, 0, 0);
    fh->addStretch();
    auto* clear = new QPushButton(QStringLiteral("清空"), frame);
    clear->setObjectName("pushButton");
    clear->setFixedSize(70, 34);
    auto* save = new QPushButton(QStringLiteral("保存"), frame);
    save->setObjectName("pushButton_2");
    save->setFixedSize(70, 34);
    fh->addWidget(clear);
    fh->addWidget(save);
    sv->addWidget(frame);
    v->addWidget(side);
}

void reflectivityWidget::setTitle(const QString& title) { m_title->setText(title); }

// Returns the chart to having no series. The cell widgets go with their rows, so the lists
// pointing at them are emptied in the same call, and graph numbers start again from 0. The x names
// stay until initXName replaces them.
void reflectivityWidget::clearChart()
{
    for (int i = 0; i < m_plot->graphCount(); ++i)
        m_plot->graph(i)->data()->clear();
    m_plot->replot();
    m_plot->clearGraphs();
    while (m_tree->topLevelItemCount() > 0)
        delete m_tree->takeTopLevelItem(0);
    m_seriesIndex.clear();
    m_seriesValues.clear();
    m_checks.clear();
    m_values.clear();
    m_colours.clear();
    m_styles.clear();
    m_plot->replot();
}

// Gives the name of the folder that holds the entry, with either kind of slash:
// "E:/flight/cap01/mean.tif" gives "cap01". Text without a separator has one part and gives an
// empty string.
QString reflectivityWidget::captureFolder(const QString& entry)
{
    const QStringList parts = QString(entry).replace('/', '\\').split('\\');
    return parts.size() >= 2 ? parts[parts.size() - 2] : QString();
}

// Shows one result map: each value adds a table row for series "1" and a point above its capture's
// name. Nothing is removed first, so a caller wanting a fresh chart calls clearChart before it.
void reflectivityWidget::setMeanValueSeries(const QVariantMap& result)
{
    const QStringList thumbnails = result.value("thumbnails").toStringList();
    const QList<float> values = result.value("meanValues").value<QList<float>>();
    qDebug() << "setMeanValueSeriess2>>>" << values << thumbnails.size() << values.size();
    // Each value belongs to the entry the worker names for it; only when the
    // worker names none are values paired with the entries in order.
    QStringList entries = result.value("meanFiles").toStringList();
    // Without names from the worker, JPG files and entries containing 渲染图 are left out, so that
    // the remaining entries can line up with the values.
    if (entries.isEmpty())
        for (const QString& t : thumbnails)
            if (!t.endsWith(QLatin1String(".jpg")) && !t.contains(QStringLiteral("渲染图")))
                entries << t;
    QStringList names;
    for (const QString& e : entries)
        names << captureFolder(e);
    qDebug() << "setMeanValueSeriess_3>>>" << names.size() << values.size() << names;
    setYAxisTicks(values);
    initXName(names);
    // Stops at the shorter list, so a value without a name, or a name without a value, adds no
    // point.
    for (int i = 0; i < values.size() && i < names.size(); ++i) {
        addSeries({QStringLiteral("1")}, QString::number(values[i], 'g', 6), QColor(0, 0, 0));
        addData(QStringLiteral("1"), names[i], values[i]);
    }
}

// Gives each name its list position as x and as a labelled tick. When a name occurs twice both
// ticks are labelled, but the later position wins in the lookup, so points for that name go there.
void reflectivityWidget::initXName(const QStringList& names)
{
    qDebug() << "initXName:" << names;
    m_xIndex.clear();
    m_xNames = names;
    QSharedPointer<QCPAxisTickerText> ticker(new QCPAxisTickerText);
    for (int i = 0; i < names.size(); ++i) {
        m_xIndex[names[i]] = i;
        ticker->addTick(i, names[i]);
    }
    m_plot->xAxis->setTicker(ticker);
    m_plot->xAxis->setTickLabelRotation(60);
    m_plot->xAxis->setSubTicks(false);
    m_plot->xAxis->setTickLength(0, 4);
    // Three names sit at 0, 1 and 2 in a range of 0 to 4, which leaves room to the right of the
    // last point.
    m_plot->xAxis->setRange(0, names.size() + 1);
    m_plot->replot();
}

// Works out eleven ticks with labels and a range for the values. Values of 0.2 and 0.5 give a top
// of 0.55, a bottom of 0 and a step of 0.055, so the ticks run from 0 to 0.495 and end with 0.55.
// An empty list returns a default YScale.
reflectivityWidget::YScale reflectivityWidget::fitYScale(const QList<float>& values)
{
    YScale s;
    if (values.isEmpty())
        return s;
    float max = values.first(), min = values.first();
    for (float v : values) {
        max = std::max(max, v);
        min = std::min(min, v);
    }
    const double top = float(max >= 0 ? max * 1.1 : max * 0.5);
    // Zero is the baseline unless a value is negative; a minimum of -0.2 then puts the bottom at
    // about -0.22.
    const double bottom = min >= 0 ? 0.0 : double(float(min * 1.1));
    int decimals = 10;
    if (top >= 1) {
        decimals = 3;
    } else {
        // Finds the first power of ten that does not exceed the top and labels with one decimal
        // more than its exponent. For 0.55 that is 0.1, so two decimals; for 0.055 it is 0.01, so
        // three.
        for (int p = 0; p < 10; ++p)
            if (std::pow(10.0, -p) <= top) {
                decimals = p + 1;
                break;
            }
    }
    const double step = (std::fabs(top) + std::fabs(bottom)) / 10;
    for (int i = 0; i < 10; ++i)
        s.ticks << bottom + i * step;
    // The top is added as it is instead of being summed from steps, so the last tick matches the
    // upper end of the range exactly.
    s.ticks << top;
    for (double t : s.ticks)
        s.labels << QString::number(t, 'f', decimals);
    // Leaves one step of space below the lowest tick, so a point at the bottom does not lie on the
    // chart's edge.
    s.lower = bottom - step;
    s.upper = top;
    return s;
}

void reflectivityWidget::setYAxisTicks(const QList<float>& values)
{
    if (values.isEmpty())
        return; // nothing to fit; the scale stays
    const YScale s = fitYScale(values);
    QSharedPointer<QCPAxisTickerText> ticker(new QCPAxisTickerText);
    // Positions and labels are paired by index; fitYScale makes one label for each tick.
    ticker->addTicks(s.ticks, s.labels.toVector());
    m_plot->yAxis->setTicker(ticker);
    m_plot->yAxis->setRange(s.lower, s.upper);
}

// Adds a row and a graph for each name and appends the row's widgets to the four lists in the same
// pass, which keeps their indexes equal to the graph's. A row added without its graph, or the
// reverse, would make later changes hit the wrong line.
void reflectivityWidget::addSeries(const QStringList& names, const QString& valueText, const QColor& colour)
{
    for (const QString& name : names) {
        auto* item = new QTreeWidgetItem(m_tree);
        auto* check = new QCheckBox(name);
        // Checked before the signal is connected below, so building the row does not trigger a
        // replot through changeGraphVisible.
        check->setChecked(true);
        check->setStyleSheet("QCheckBox{background: transparent;}"
                             "QCheckBox::indicator:unchecked{image: url(:/new/img/new/checkDefault.png);}"
                             "QCheckBox::indicator:checked{image: url(:/new/img/new/checkBox.png);}");
        auto* value = new QLabel(valueText);
        value->setFont(QFont("Courier"));
        value->setAlignment(Qt::AlignCenter);
        value->setStyleSheet("background: transparent;");
        auto* button = new QPushButton;
        button->setFixedSize(120, 20);
        button->setStyleSheet(colourStyle(colour));
        auto* style = new QComboBox;
        style->setFixedWidth(140);
        style->setIconSize(QSize(140, 20));
        // The order follows Qt::PenStyle from SolidLine, which is 1, to CustomDashLine, which is
        // 6, because ComBoxCurrentIndexChanged turns the index into a style by adding one. The
        // first item added also selects itself, so the slot is connected only afterwards.
        for (const char* icon : {":/new/img/new/solidline.png", ":/new/img/new/dashline.png",
                                 ":/new/img/new/dotline.png", ":/new/img/new/dashDotline.png",
                                 ":/new/img/new/dashdotdotline.png", ":/new/img/new/customDashline.png"})
            style->addItem(QIcon(icon), QString());
        // The tree takes ownership of the widgets set on its items; the lists keep plain pointers
        // to them.
        m_tree->setItemWidget(item, 0, check);
        m_tree->setItemWidget(item, 1, value);
        m_tree->setItemWidget(item, 2, centred(button));
        m_tree->setItemWidget(item, 3, centred(style));
        m_checks << check;
        m_values << value;
        m_colours << button;
        m_styles << style;
        connect(check, &QCheckBox::stateChanged, this, &reflectivityWidget::changeGraphVisible);
        connect(button, &QPushButton::clicked, this, &reflectivityWidget::changeGraphColor);
        connect(style, qOverload<int>(&QComboBox::currentIndexChanged), this,
                &reflectivityWidget::ComBoxCurrentIndexChanged);
        QCPGraph* graph = m_plot->addGraph(m_plot->xAxis, m_plot->yAxis);
        // Lines are drawn opaque, in keeping with the colour button, which shows no alpha either.
        QColor opaque = colour;
        opaque.setAlpha(255);
        graph->setPen(QPen(opaque));
        graph->setVisible(true);
        // A name seen before keeps the graph number it was given first, while its recorded values
        // below start again from empty.
        if (!m_seriesIndex.contains(name))
            m_seriesIndex[name] = m_seriesIndex.size();
        m_seriesValues[name] = {};
    }
    m_tree->doItemsLayout();
}

// Adds one point to a series at the position initXName gave to xName; a name not in that list is
// dropped. A series that is not known yet is assigned to graph 0.
void reflectivityWidget::addData(QString series, QString xName, double value)
{
    qDebug() << "---------addData :" << series << xName << value << m_seriesIndex;
    const int x = m_xIndex.value(xName, -1);
    if (x < 0) {
        qDebug() << "---------addData return";
        return;
    }
    if (!m_seriesIndex.contains(series))
        m_seriesIndex[series] = 0;
    // graph() returns null for an index without a graph, so data sent before any series was added
    // ends here.
    QCPGraph* graph = m_plot->graph(m_seriesIndex.value(series));
    if (!graph)
        return;
    graph->addData(x, value);
    // The queued replot waits for the event loop, so a run of addData calls is drawn once instead
    // of once per point.
    m_plot->replot(QCustomPlot::rpQueuedReplot);
    m_seriesValues[series] << value;
}

// Reads every check box again instead of asking which one changed, so the result does not depend
// on the sender.
void reflectivityWidget::changeGraphVisible()
{
    for (int i = 0; i < m_checks.size() && i < m_plot->graphCount(); ++i)
        m_plot->graph(i)->setVisible(m_checks[i]->isChecked());
    m_plot->replot();
}

void reflectivityWidget::changeGraphColor()
{
    auto* sender = qobject_cast<QPushButton*>(QObject::sender());
    if (sender && m_colours.contains(sender)) {
        const QColor c = QColorDialog::getColor(Qt::white, this, QString());
        // A cancelled colour dialog returns an invalid colour; button, graph and listeners then
        // stay as they were.
        if (!c.isValid())
            return;
        sender->setStyleSheet(colourStyle(c));
    }
    for (int i = 0; i < m_colours.size() && i < m_plot->graphCount(); ++i) {
        const QColor c = m_colours[i]->palette().button().color();
        m_plot->graph(i)->setPen(QPen(c));
        if (m_colours[i] == sender)
            emit signalColorChanged(m_seriesIndex.key(i).toInt(), c);
    }
    m_plot->replot();
}

// Shows a window six units wide that ends at the given value: 10 shows 4 to 10.
void reflectivityWidget::horzScrollBarChanged(int value)
{
    m_plot->xAxis->setRange(value - 6, value);
    m_plot->replot();
}

void reflectivityWidget::ComBoxCurrentIndexChanged(int index)
{
    auto* box = qobject_cast<QComboBox*>(sender());
    if (!box)
        return;
    qDebug() << "-------ComBoxCurrentIndexChanged----" << index;
    // The box's place in the list is its graph's number. The pen is copied, changed and set back,
    // so the line keeps its colour and width.
    const int i = m_styles.indexOf(box);
    if (i < 0 || i >= m_plot->graphCount())
        return;
    QPen pen = m_plot->graph(i)->pen();
    pen.setStyle(Qt::PenStyle(index + 1));
    m_plot->graph(i)->setPen(pen);
    m_plot->replot();
}

void reflectivityWidget::slotOutExcelClicked()
{
    QFileDialog::getSaveFileName(this, QStringLiteral("导出"), ".", QStringLiteral("excel文件(*.xlsx *.xls)"));
}

// Tells which border a global point touches: 0 top, 1 bottom, 2 left, 3 right, 4 top left, 5
// bottom left, 6 bottom right, 7 top right, 8 none. The border is three pixels wide: a widget 367
// wide at x 100 ends at 466, so 464 to 466 count as right. Corners are tested before sides, since
// a corner point also satisfies both side tests.
int reflectivityWidget::edgeAt(const QPoint& g) const
{
    const QRect r(mapToGlobal(QPoint(0, 0)), size());
    const int l = r.left(), t = r.top(), rr = r.right(), b = r.bottom();
    const bool nearL = g.x() >= l && g.x() <= l + 2, nearR = g.x() >= rr - 2 && g.x() <= rr;
    const bool nearT = g.y() >= t && g.y() <= t + 2, nearB = g.y() >= b - 2 && g.y() <= b;
    if (nearL && nearT) return 4;
    if (nearR && nearB) return 6;
    if (nearL && nearB) return 5;
    if (nearR && nearT) return 7;
    if (nearL) return 2;
    if (nearR) return 3;
    if (nearT) return 0;
    if (nearB) return 1;
    return 8;
}

void reflectivityWidget::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        m_pressed = true;
        // m_edge comes from the last move without a button. Away from the borders the offset to
        // the frame's corner is kept for moving; on a border the mouse is grabbed, because the
        // pointer soon leaves so thin a strip.
        if (m_edge == 8)
            m_pressOffset = e->globalPos() - frameGeometry().topLeft();
        else
            grabMouse();
    } else if (e->button() == Qt::RightButton) {
        close();
    } else {
        QWidget::mousePressEvent(e);
    }
}

void reflectivityWidget::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint g = e->globalPos();
    // Without a pressed button a move just updates the border code and the cursor. This needs the
    // mouse tracking set in the constructor.
    if (!m_pressed) {
        m_edge = edgeAt(g);
        // Indexed by the codes of edgeAt, so the order here has to follow them.
        static const Qt::CursorShape shapes[] = {Qt::SizeVerCursor, Qt::SizeVerCursor, Qt::SizeHorCursor,
                                                 Qt::SizeHorCursor, Qt::SizeFDiagCursor, Qt::SizeBDiagCursor,
                                                 Qt::SizeFDiagCursor, Qt::SizeBDiagCursor, Qt::ArrowCursor};
        setCursor(shapes[m_edge]);
    } else if (m_edge == 8) {
        // Pressed at (150, 120) with the frame at (100, 100) the offset is (50, 20), so a move to
        // (180, 130) puts the frame at (130, 110).
        move(g - m_pressOffset);
        e->accept();
    } else {
        if (m_resizeLock)
            return;
        QRect r(mapToGlobal(QPoint(0, 0)), size());
        // Top and left drags shift that edge and leave the opposite one in place; bottom and right
        // drags change the size from the fixed top or left. Corner cases combine one of each
        // direction.
        switch (m_edge) {
        case 0: if (r.bottom() - g.y() > minimumHeight()) r.setTop(g.y()); break;
        case 1: r.setHeight(g.y() - r.top()); break;
        case 2: if (r.right() - g.x() > minimumWidth()) r.setLeft(g.x()); break;
        case 3: r.setWidth(g.x() - r.left()); break;
        case 4:
            if (r.right() - g.x() > minimumWidth()) r.setLeft(g.x());
            if (r.bottom() - g.y() > minimumHeight()) r.setTop(g.y());
            break;
        case 5: r.setLeft(g.x()); r.setHeight(g.y() - r.top()); break;
        case 6: r.setWidth(g.x() - r.left()); r.setHeight(g.y() - r.top()); break;
        case 7: r.setWidth(g.x() - r.left()); r.setTop(g.y()); break;
        default: break;
        }
        setFixedSize(r.size());
        setGeometry(r);
    }
    QWidget::mouseMoveEvent(e);
}

void reflectivityWidget::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        m_pressed = false;
        // Matches the grab made on press: a drag that moved the widget grabbed nothing and has
        // nothing to release.
        if (m_edge != 8) {
            releaseMouse();
            setCursor(Qt::ArrowCursor);
        }
    }
    QWidget::mouseReleaseEvent(e);
}

// The meta-object code lives with the class, so a program using only this
// class does not pull in every other class of the library.
#include "moc_reflectivitywidget.cpp"
