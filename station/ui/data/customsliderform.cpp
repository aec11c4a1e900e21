/*
 * Draws a bar cut into two to five coloured segments by draggable handles, and converts handle
 * positions to values and back. setSliderInfo() stores the range and values and has initHandles()
 * build the handles once. A dragged handle signals the form, while handleMoved() holds a handle
 * between its neighbours, refits the two segments beside it and updates its value and label.
 * setHandleValue() and the delayed resize slot also end in handleMoved(), so a stored value
 * follows the pixel its handle lands on.
 */
#include "customsliderform.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>

CDragPushButton::CDragPushButton(QWidget* parent) : QPushButton(parent)
{
    // Moves now arrive with no button held as well; mouseMoveEvent() filters those out.
    setMouseTracking(true);
}

// The QPushButton handler is not called, here or in the move and release handlers, so dragging
// with the mouse neither sets the button down nor emits clicked().
void CDragPushButton::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        raise();
        m_pressPos = e->pos();
    }
}

void CDragPushButton::mouseMoveEvent(QMouseEvent* e)
{
    // An exact comparison: holding a second button along with the left one also suspends the drag.
    if (e->buttons() != Qt::LeftButton || !parentWidget())
        return;
    // Subtracting the press point keeps the grabbed spot under the cursor: pressed at local x 3
    // with the handle at 100, a cursor at local x 8 moves it to 105. The move precedes the signal
    // so that a connected slot reads the new position.
    move(mapToParent(e->pos() - m_pressPos));
    emit signalSendRect();
    // The slider clamps on its own; this only keeps the handle visible.
    const QWidget* p = parentWidget();
    // Read again after the signal, because a directly connected slot may already have moved the
    // handle.
    QPoint at = pos();
    if (at.x() <= 0)
        at.setX(0);
    if (at.x() + width() >= p->width())
        at.setX(p->width() - width());
    if (at.y() <= 0)
        at.setY(0);
    if (at.y() + height() >= p->height())
        at.setY(p->height() - height());
    move(at);
}

void CDragPushButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        emit signalReturnCenter();
}

namespace {
// Segments keep these colours where initHandles() chooses none: with 2 or 4 segments, or with 5
// and a flag other than 1.
const char* kInitialColours[5] = {"rgb(0,204,255)", "rgb(0, 255, 0)", "rgb(255,255, 0)", "rgb(255,155,0)",
                                  "rgb(255,0,0)"};

QString background(const char* colour) { return QStringLiteral("background-color: %1;").arg(colour); }
} // namespace

customSliderForm::customSliderForm(QWidget* parent) : QWidget(parent)
{
    setObjectName("customSliderForm");
    resize(600, 26);
    setWindowTitle("Form");
    auto* outer = new QHBoxLayout(this);
    outer->setObjectName("horizontalLayout_2");
    outer->setContentsMargins(0, 0, 0, 0);
    m_bar = new QWidget(this);
    m_bar->setObjectName("widget");
    m_bar->setFixedHeight(10);
    // With zero margins the bar spans the form's full width, so x positions computed from the
    // form's width() hold inside m_bar too.
    outer->addWidget(m_bar);
    // The segments are placed by hand at the thresholds, not by a layout.
    const char* names[5] = {"label", "label_2", "label_3", "label_4", "label_5"};
    for (int i = 0; i < 5; ++i) {
        m_segment[i] = new QLabel(m_bar);
        m_segment[i]->setObjectName(names[i]);
        m_segment[i]->setStyleSheet(background(kInitialColours[i]));
    }
    m_resizeTimer = new QTimer(this);
    m_resizeTimer->setSingleShot(true);
    connect(m_resizeTimer, &QTimer::timeout, this, &customSliderForm::slotOnSliderResized);
}

// Linear map from value to pixel, truncated: in a range of 0 to 100 on 600 pixels, 25 lands on
// 150. In a range of 0 to 1, 0.333 gives 199.8 and so 199, which valueAt() turns back into about
// 0.3317.
int customSliderForm::positionOf(float value) const
{
    return int((value - m_min) / (m_max - m_min) * float(width()));
}

// Inverse of positionOf(), clamped to the range. Ordering the two ends first lets a descending
// range work: min 100, max 0 and pixel 150 of 600 give 75.
float customSliderForm::valueAt(int pos) const
{
    const float v = m_min + (m_max - m_min) * (float(pos) / float(width()));
    return std::min(std::max(v, std::min(m_min, m_max)), std::max(m_min, m_max));
}

QString customSliderForm::valueText(float value) const
{
    return QString::number(double(value), 'f', m_decimals) + (m_flag == 1 ? QStringLiteral("%") : QString());
}

// Keys absent from the map read as 0. The range and values must be stored before initHandles(),
// which places the handles through positionOf(). A later call changes only the stored numbers,
// since initHandles() returns once a first handle exists.
void customSliderForm::setSliderInfo(const QVariantMap& info)
{
    m_count = info.value("count").toInt();
    m_decimals = info.value("decimals").toInt();
    m_flag = info.value("flag").toInt();
    m_min = info.value("min").toFloat();
    m_max = info.value("max").toFloat();
    const char* keys[4] = {"valueA", "valueB", "valueC", "valueD"};
    for (int i = 0; i < 4; ++i)
        m_value[i] = info.value(keys[i]).toFloat();
    initHandles(m_count, m_flag);
}

// Builds count - 1 handles between count segments, once; a count outside 2 to 5 is ignored. Two
// segments get a single value label, the others one label per handle. Those labels get no text
// with four segments and are hidden with three segments and flag 2.
void customSliderForm::initHandles(int count, int flag)
{
    if (count < 2 || count > 5 || m_btn[0])
        return;
    const int n = count - 1;
    QStringList segColours, handleStyles;
    QList<int> handleSizes{10, 10, 10, 10};
    if (count == 3) {
        segColours = flag == 2 ? QStringList{"rgb(127,127,127)", "rgb(166,217,106)", "rgb(26,150,65)"}
                               : QStringList{"rgb(255,0,0)", "rgb(255,171,0)", "rgb(0,113,255)"};
        // Each handle takes the colour of the segment to its left; the last segment has no handle
        // of its own.
        for (int i = 0; i < 2; ++i)
            handleStyles << background(segColours[i].toLatin1().constData()) + "border-radius:5px;";
    } else if (count == 5) {
        const QStringList h = flag == 1 ? QStringList{"rgb(215,25,25)", "rgb(253,174,97)", "rgb(240,240,183)",
                                                      "rgb(166,217,106)"}
                                        : QStringList{"rgb(0,204,255)", "rgb(0, 255, 0)", "rgb(255,255, 0)",
                                                      "rgb(255,155,0)"};
        // With any other flag the segments keep their constructor colours, whose first four match
        // the handle colours above.
        if (flag == 1)
            segColours = QStringList{"rgb(215,25,25)", "rgb(253,174,97)", "rgb(255,255,192)", "rgb(166,217,106)",
                          "rgb(26,150,65)"};
        for (const QString& c : h)
            handleStyles << background(c.toLatin1().constData()) + "border-radius:5px;";
    } else if (count == 4) {
        handleSizes[0] = 12;
        handleStyles << "background-color: rgb(215,25,25);border-radius:6px;"
                     << "background-color: rgb(0, 0, 0);border-radius:6px;"
                     << "background-color: rgb(240,240,183);border-radius:6px;";
    } else {
        handleStyles << "background-color: rgb(0, 0, 255);border-radius:6px;color: rgb(255, 255, 255);";
    }
    for (int i = 0; i < 5; ++i) {
        if (i < segColours.size())
            m_segment[i]->setStyleSheet(background(segColours[i].toLatin1().constData()));
        m_segment[i]->setVisible(i < count);
    }
    for (int i = 0; i < n; ++i) {
        m_pos[i] = positionOf(m_value[i]);
        m_btn[i] = new CDragPushButton(m_bar);
        m_btn[i]->setFixedSize(handleSizes[i], handleSizes[i]);
        m_btn[i]->move(m_pos[i], 0);
        m_btn[i]->setStyleSheet(handleStyles.value(i));
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        m_btn[i]->show();
        if (count == 2) {
            m_valueLabel = new QLabel(valueText(m_value[0]), this);
            m_valueLabel->setGeometry(m_btn[0]->x(), m_btn[0]->y() - 2, 40, 12);
        } else {
            m_label[i] = new QLabel(this);
            m_label[i]->setFixedSize(50, 12);
            m_label[i]->setStyleSheet("background: transparent; color: #5D5D5D; font: 10pt \"微软雅黑\";");
            m_label[i]->move(m_pos[i] - 10, m_btn[i]->height() + 14);
            if (count != 4)
                m_label[i]->setText(valueText(m_value[i]));
            m_label[i]->setVisible(!(count == 3 && flag == 2));
        }
    }
    placeSegments();
    // Slot i belongs to handle i, and the loop stops connecting at n: three segments use only the
    // A and B slots.
    const auto handleSlots = {&customSliderForm::slotOnASendRect, &customSliderForm::slotOnBSendRect,
                        &customSliderForm::slotOnCSendRect, &customSliderForm::slotOnDSendRect};
    int i = 0;
    for (auto slot : handleSlots) {
        if (i < n)
            connect(m_btn[i], &CDragPushButton::signalSendRect, this, slot);
        ++i;
    }
}

// Handle positions are the cuts between segments: 150 and 400 on a width of 600 give 0 to 150, 150
// to 400 and 400 to 600. m_pos must be ascending, as nothing is clamped here.
void customSliderForm::placeSegments()
{
    const int n = handleCount();
    const int w = width();
    int left = 0;
    for (int i = 0; i <= n; ++i) {
        const int right = i < n ? m_pos[i] : w;
        m_segment[i]->setGeometry(left, 3, right - left, 4);
        left = right;
    }
}

// Places handles, labels and segments directly from the stored values, without handleMoved(), so
// no value is rounded to a pixel and no signal goes out. A count other than the current one is
// ignored.
void customSliderForm::relayout(int count)
{
    if (count != m_count || !m_btn[0])
        return;
    const int n = handleCount();
    for (int i = 0; i < n; ++i) {
        if (count != 4) // four segments keep their pixel positions
            m_pos[i] = positionOf(m_value[i]);
        m_btn[i]->setGeometry(m_pos[i], 0, m_btn[i]->width(), m_btn[i]->height());
        if (m_label[i])
            m_label[i]->setGeometry(m_pos[i] - 10, m_btn[i]->height() + 14, 50, 12);
    }
    placeSegments();
}

// The request is subject to the same limits as a drag. With a range of 0 to 100 on 600 pixels and
// the next handle at 300, setting handle 0 to 80 asks for pixel 480, stops at 300 and stores 50.
void customSliderForm::setHandleValue(int tag, float value)
{
    if (tag < 0 || tag >= handleCount() || !m_btn[tag])
        return;
    if (tag < 2)
        m_value[tag] = value;
    m_btn[tag]->setGeometry(positionOf(value), 0, m_btn[tag]->width(), m_btn[tag]->height());
    handleMoved(tag);
}

void customSliderForm::handleMoved(int i)
{
    const int n = handleCount();
    if (i >= n || !m_btn[i])
        return;
    const int w = width();
    // The limits come from the neighbours' current x, or from the bar's ends for the outer
    // handles. With handles at 150 and 400, dragging the first to 450 leaves it at 400 and the
    // segment between them with no width.
    const int lower = i == 0 ? 0 : std::max(0, m_btn[i - 1]->x());
    const int upper = i == n - 1 ? w : std::min(w, m_btn[i + 1]->x());
    // A handle never passes its neighbours nor the ends of the bar.
    const int pos = std::max(lower, std::min(m_btn[i]->x(), upper));
    m_pos[i] = pos;
    m_btn[i]->setGeometry(pos, 0, m_btn[i]->width(), m_btn[i]->height());
    // Only the two segments that meet at this handle change; the others keep their geometry.
    m_segment[i]->setGeometry(lower, 3, pos - lower, 4);
    m_segment[i + 1]->setGeometry(pos, 3, upper - pos, 4);
    m_value[i] = valueAt(pos);
    if (i == 2)
        qDebug() << "slotOnCSendRect>>>" << pos << w << m_count;

    if (m_valueLabel && i == 0) {
        m_valueLabel->setGeometry(pos, m_btn[0]->y() - 2, 40, 12);
        m_valueLabel->setText(valueText(m_value[0]));
    } else if (m_label[i]) {
        int x = pos + 15 > w - 50 ? w - 30 : pos + 15;
        // Labels stay 25 pixels apart, and only the moved handle's label gives way. With the
        // second label at 200, a first handle at 170 wants its label at 185 but gets 175.
        if (i == 0 && m_label[1])
            x = std::min(x, m_label[1]->x() - 25);
        else if (i > 0 && m_label[i - 1] && m_label[i - 1]->x() >= x - 25)
            x = m_label[i - 1]->x() + 25;
        m_label[i]->move(x, m_btn[i]->height() + 14);
        if (m_count != 4)
            m_label[i]->setText(valueText(m_value[i]));
    }
    // Only a drag reports; moves made from outside stay silent.
    if (qobject_cast<CDragPushButton*>(sender()))
        emit signalDragButtonValue(i, m_value[i]);
}

void customSliderForm::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // A running timer is not restarted, so a continuous resize is followed about every 20 ms
    // instead of only once it ends.
    if (!m_resizeTimer->isActive())
        m_resizeTimer->start(20);
}

// Runs from m_resizeTimer, so sender() is the timer and handleMoved() reports no drag. A missing
// handle ends the loop, which covers a resize that comes before initHandles() has built any.
void customSliderForm::slotOnSliderResized()
{
    for (int i = 0; i < std::min(2, handleCount()); ++i) {
        if (!m_btn[i])
            return;
        m_btn[i]->setGeometry(positionOf(m_value[i]), 0, m_btn[i]->width(), m_btn[i]->height());
        handleMoved(i);
    }
}
