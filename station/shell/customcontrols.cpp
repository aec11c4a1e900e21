/*
 * Draws a sliding two-state switch and a date-time edit whose picker drops down below it as a
 * window of its own. The switch moves its knob by timer ticks and changes state when the knob
 * arrives, not when it is pressed. The picker holds five lists; a click in one composes a text
 * from all of them, which the edit parses and takes over if valid. Changes of the edit's value
 * travel back and reselect the rows. That return path emits no click, so the two do not call each
 * other endlessly.
 */
#include "customcontrols.h"

#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOption>
#include <QToolButton>
#include <QWheelEvent>

// ---------------------------------------------------------------- switch

namespace {
// The type selector must match the class name CustomButton, while the knob styles below select by
// the object name "myLabel" that the constructor sets; renaming either one loses the style.
QString trackStyle(const char* colour, int r)
{
    return QStringLiteral("CustomButton{background-color:%1;border-radius:%2px;}").arg(colour).arg(r);
}
QString knobOffStyle(int r)
{
    return QStringLiteral("#myLabel{font: 10pt '微软雅黑';font-size: 12px;font-weight: bold;"
                          "background-color: #FFFFFF;border-radius:%1px;color:#399D2B;}").arg(r);
}
QString knobOnStyle(int r, bool bold)
{
    return QStringLiteral("#myLabel{font: 10pt '微软雅黑';font-size: 12px;%1"
                          "background-color: rgb(57,157,43);border-radius:%2px;color:#FFFFFF;}")
        .arg(bold ? QStringLiteral("font-weight: bold;  ") : QStringLiteral(" "))
        .arg(r);
}
} // namespace

CustomButton::CustomButton(QWidget* parent, int width, int height, const QString& onText, const QString& offText)
    : QWidget(parent), m_width(width), m_height(height), m_onText(onText), m_offText(offText)
{
    // The knob is a square of the short side and travels the rest: a 60 x 20 switch has a 20 pixel
    // knob, a radius of 10 and a travel of 40.
    m_long = qMax(width, height);
    m_short = qMin(width, height);
    m_travel = m_long - m_short;
    // m_motion holds the axis and the direction of the next slide: 1 and 2 are horizontal towards
    // on and off, 32 and 64 the same vertically. A square switch counts as horizontal.
    m_motion = width < height ? 32 : 1;
    connect(&m_timer, &QTimer::timeout, this, &CustomButton::move_slot);
    resize(width, height);
    setStyleSheet(trackStyle("rgb(57,157,43)", m_short / 2));
    m_knob = new QLabel(this);
    m_knob->setObjectName("myLabel");
    m_knob->setGeometry(0, 0, m_short, m_short);
    m_knob->setText(offText);
    m_knob->setAlignment(Qt::AlignCenter);
    m_knob->setStyleSheet(knobOffStyle(m_short / 2));
    setFixedSize(width, height);
    m_state = 0;
    emit signalStateChanged(0);
}

CustomButton::~CustomButton() = default;

// Starts the slide from where the knob stands now, so a press during a slide goes on in the same
// direction from the same place.
void CustomButton::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        m_pos = (m_motion == 1 || m_motion == 2) ? m_knob->x() : m_knob->y();
        m_timer.start(5);
    }
    QWidget::mousePressEvent(e);
}

void CustomButton::arriveOn(bool boldText)
{
    setStyleSheet(trackStyle("#FFFFFF", m_short / 2));
    m_knob->setText(m_onText);
    m_knob->setStyleSheet(knobOnStyle(m_short / 2, boldText));
    m_state = 1;
    emit signalStateChanged(1);
}

void CustomButton::arriveOff()
{
    setStyleSheet(trackStyle("rgb(57,157,43)", m_short / 2));
    m_knob->setText(m_offText);
    m_knob->setStyleSheet(knobOffStyle(m_short / 2));
    m_state = 0;
    emit signalStateChanged(0);
}

// One tick of the slide, a pixel every 5 ms. With a travel of 40, forty ticks move the knob and
// the next one finds it at the end, stops the timer, reverses m_motion for the next press and
// switches the state.
void CustomButton::move_slot()
{
    const bool horizontal = m_motion == 1 || m_motion == 2;
    const bool towardsOn = m_motion == 1 || m_motion == 32;
    if (towardsOn ? m_pos >= m_travel : m_pos <= 0) {
        m_timer.stop();
        m_motion = towardsOn ? (horizontal ? 2 : 64) : (horizontal ? 1 : 32);
        if (towardsOn)
            arriveOn(true);
        else
            arriveOff();
        return;
    }
    m_pos += towardsOn ? 1 : -1;
    m_knob->move(horizontal ? m_pos : 0, horizontal ? 0 : m_pos);
}

// Jumps to the state without a slide; a vertical switch or an unchanged state is left alone. It
// goes through arriveOn() and arriveOff(), so signalStateChanged is emitted here just as after a
// press.
void CustomButton::setState(int state)
{
    if ((state != 0) == (m_state != 0) || (m_motion != 1 && m_motion != 2))
        return;
    if (state) {
        // The next press must slide back from the end the knob is put at, hence the direction
        // opposite to the new state.
        m_motion = 2;
        arriveOn(false);
        m_knob->move(m_travel, 0);
    } else {
        m_motion = 1;
        arriveOff();
        m_knob->move(0, 0);
    }
}

// A plain QWidget subclass does not paint its style sheet background by itself; without this the
// coloured track would be missing.
void CustomButton::paintEvent(QPaintEvent*)
{
    QStyleOption opt;
    opt.initFrom(this);
    QPainter p(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
}

// ---------------------------------------------------------------- list view

CustomListView::CustomListView(QWidget* parent) : QListView(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Moves the current row instead of only the view. One wheel notch is 120 units, so turning up by
// one from row 5 selects row 4; smaller deltas divide to 0 steps. The target is held within the
// first and last row.
void CustomListView::wheelEvent(QWheelEvent* e)
{
    if (model()) {
        const int r = currentIndex().row();
        const int steps = e->angleDelta().y() / 120;
        const int target = qBound(0, r - steps, model()->rowCount() - 1);
        if (target != r) {
            const QModelIndex idx = model()->index(target, 0);
            setCurrentIndex(idx);
            scrollTo(idx, QAbstractItemView::PositionAtCenter);
        }
    }
    QListView::wheelEvent(e);
}

// ---------------------------------------------------------------- picker

DateTimePicker::DateTimePicker(QWidget* parent) : QWidget(parent)
{
    setObjectName("DateTimePicker");
    resize(268, 254);
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(6);
    grid->setContentsMargins(1, 0, 1, 0);
    auto* title = new QLabel(QStringLiteral("选择时间"), this);
    title->setObjectName("label_6");
    auto* close = new QToolButton(this);
    close->setObjectName("toolButton_2");
    close->setText(QStringLiteral("×"));
    close->setToolTip(QStringLiteral("关闭"));
    close->setFixedSize(16, 16);
    close->hide();
    connect(close, &QToolButton::clicked, this, &DateTimePicker::slotOnPickerClose);
    grid->addWidget(title, 0, 0, 1, 4);
    grid->addWidget(close, 0, 4);
    const char* names[5] = {"年", "月", "日", "时", "分"};
    const char* labelObjects[5] = {"label", "label_2", "label_3", "label_4", "label_5"};
    const char* listObjects[5] = {"listView", "listView_2", "listView_3", "listView_4", "listView_5"};
    for (int i = 0; i < 5; ++i) {
        m_labels[i] = new QLabel(QString::fromUtf8(names[i]), this);
        m_labels[i]->setObjectName(labelObjects[i]);
        m_labels[i]->setAlignment(Qt::AlignCenter);
        grid->addWidget(m_labels[i], 1, i);
        m_lists[i] = new CustomListView(this);
        m_lists[i]->setObjectName(listObjects[i]);
        m_lists[i]->setMinimumWidth(50);
        m_lists[i]->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_lists[i]->setStyleSheet("border: 1px solid #399D2B;");
        m_models[i] = new QStandardItemModel(this);
        m_lists[i]->setModel(m_models[i]);
        grid->addWidget(m_lists[i], 2, i);
    }
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet("background-color:#E8E8E8;color: rgb(0, 0, 0);");

    // clicked() comes from the mouse and not from setCurrentIndex(), so rows selected by
    // setDateTime() are not reported as a choice of the user.
    connect(m_lists[0], &QListView::clicked, this, &DateTimePicker::slotOnYearClicked);
    connect(m_lists[1], &QListView::clicked, this, &DateTimePicker::slotOnMonthClicked);
    connect(m_lists[2], &QListView::clicked, this, &DateTimePicker::slotOnDayClicked);
    connect(m_lists[3], &QListView::clicked, this, &DateTimePicker::slotOnHourClicked);
    connect(m_lists[4], &QListView::clicked, this, &DateTimePicker::slotOnMinuteClicked);

    fill(m_models[0], 2019, 2099);
    fill(m_models[1], 1, 12);
    fill(m_models[3], 0, 23);
    fill(m_models[4], 0, 59);
    // The day list is left out because it is still empty; its length depends on the year and
    // month, which need their rows first.
    for (int i : {0, 1, 3, 4})
        m_lists[i]->setCurrentIndex(m_models[i]->index(0, 0));
    m_lists[2]->setCurrentIndex(QModelIndex());
    updateDays(2019);
    m_lists[2]->setCurrentIndex(m_models[2]->index(0, 0));
}

void DateTimePicker::fill(QStandardItemModel* model, int from, int to)
{
    model->clear();
    for (int v = from; v <= to; ++v)
        model->appendRow(new QStandardItem(QString::number(v)));
}

// Gives 0 when no row is current. For year, month or day that makes the date invalid, for hour or
// minute it reads as zero.
int DateTimePicker::currentValue(QListView* list) const
{
    const QModelIndex idx = list->currentIndex();
    return idx.isValid() ? idx.data().toString().toInt() : 0;
}

void DateTimePicker::rebuildDays(int year, int month)
{
    // The row has to be read before fill(), whose clear() drops the current index.
    const int row = m_lists[2]->currentIndex().row();
    const int n = QDate(year, month, 1).daysInMonth();
    // An invalid year or month has 0 days, which leaves the list empty.
    fill(m_models[2], 1, qMax(n, 0));
    // Keeps the chosen day if the new month has it. Going from 31 January to February 2019, row 30
    // lies beyond the 28 rows, so no day stays selected and dateTimeText() is empty until one is
    // clicked.
    if (row >= 0 && row < m_models[2]->rowCount())
        m_lists[2]->setCurrentIndex(m_models[2]->index(row, 0));
    else
        m_lists[2]->setCurrentIndex(QModelIndex());
}

// Rows count from 0 and months from 1. With no month selected, the row -1 gives month 0 and thus
// an empty day list.
void DateTimePicker::updateDays(int year)
{
    rebuildDays(year, m_lists[1]->currentIndex().row() + 1);
}

// Seconds are always 0. An incomplete or impossible date gives an empty string, which the edit
// does not accept.
QString DateTimePicker::dateTimeText() const
{
    const QDate d(currentValue(m_lists[0]), currentValue(m_lists[1]), currentValue(m_lists[2]));
    const QTime t(currentValue(m_lists[3]), currentValue(m_lists[4]), 0, 0);
    const QDateTime dt(d, t);
    return dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
}

void DateTimePicker::select(QListView* list, int value)
{
    // The cast relies on the constructor having given each of the five lists a QStandardItemModel.
    auto* model = static_cast<QStandardItemModel*>(list->model());
    const auto found = model->findItems(QString::number(value), Qt::MatchExactly);
    // A value the list does not hold, such as the year 2018, leaves the current row as it was.
    if (!found.isEmpty())
        list->setCurrentIndex(found.first()->index());
}

void DateTimePicker::setDateTime(const QDateTime& dt)
{
    if (!dt.isValid())
        return;
    select(m_lists[0], dt.date().year());
    select(m_lists[1], dt.date().month());
    select(m_lists[2], dt.date().day());
    select(m_lists[3], dt.time().hour());
    select(m_lists[4], dt.time().minute());
}

// Hidden date lists keep their rows, so dateTimeText() still puts their date in front of the
// chosen time.
void DateTimePicker::setDateVisible(bool visible)
{
    for (int i = 0; i < 3; ++i) {
        m_labels[i]->setVisible(visible);
        m_lists[i]->setVisible(visible);
    }
}

void DateTimePicker::slotOnDateTimeChanged(QDateTime dt) { setDateTime(dt); }

void DateTimePicker::slotOnYearClicked(QModelIndex index)
{
    // The clicked index supplies the year, the month list its current row; the days must be
    // rebuilt before the text is composed, so that a day the month lacks is not reported.
    updateDays(index.data().toString().toInt());
    emit signalDateTimeSelected(dateTimeText());
}

void DateTimePicker::slotOnMonthClicked(QModelIndex index)
{
    rebuildDays(currentValue(m_lists[0]), index.data().toString().toInt());
    emit signalDateTimeSelected(dateTimeText());
}

void DateTimePicker::slotOnDayClicked(QModelIndex) { emit signalDateTimeSelected(dateTimeText()); }
void DateTimePicker::slotOnHourClicked(QModelIndex) { emit signalDateTimeSelected(dateTimeText()); }
void DateTimePicker::slotOnMinuteClicked(QModelIndex) { emit signalDateTimeSelected(dateTimeText()); }
void DateTimePicker::slotOnPickerClose() { deleteLater(); }

// ---------------------------------------------------------------- date-time edit

CustomDateTimeEdit::CustomDateTimeEdit(QWidget* parent) : QDateTimeEdit(parent)
{
    resize(161, 30);
    setVisible(true);
}

CustomDateTimeEdit::~CustomDateTimeEdit() = default;

void CustomDateTimeEdit::closePicker()
{
    if (m_picker) {
        m_picker->deleteLater();
        m_picker = nullptr;
    }
}

void CustomDateTimeEdit::updatePopupGeometry()
{
    if (!m_picker)
        return;
    // The picker is a window although the edit is its parent, so its place is given in screen
    // coordinates: right below the edit and as wide as it.
    const QPoint at = mapToGlobal(QPoint(0, height()));
    m_picker->setGeometry(at.x(), at.y(), width(), 200);
}

// Each press toggles the picker. It is filled, connected and placed before it is shown.
void CustomDateTimeEdit::mousePressEvent(QMouseEvent*)
{
    if (m_picker) {
        closePicker();
        return;
    }
    m_picker = new DateTimePicker(this);
    updatePopupGeometry();
    m_picker->setDateTime(dateTime());
    // The empty text of an incomplete choice fails to parse and leaves the edit's value unchanged.
    connect(m_picker, &DateTimePicker::signalDateTimeSelected, this, [this](QString text) {
        const QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (dt.isValid())
            setDateTime(dt);
    });
    connect(this, &QDateTimeEdit::dateTimeChanged, m_picker, &DateTimePicker::slotOnDateTimeChanged);
    // An edit showing exactly "hh:mm" offers hours and minutes only; any other format shows all
    // five lists.
    m_picker->setDateVisible(displayFormat() != QLatin1String("hh:mm"));
    m_picker->show();
}

void CustomDateTimeEdit::focusOutEvent(QFocusEvent* e)
{
    // Closes the picker when a click moves the focus to another widget. Focus lost because another
    // window became active has a different reason, so using the picker does not close it.
    if (e->reason() == Qt::MouseFocusReason)
        closePicker();
    QDateTimeEdit::focusOutEvent(e);
}

void CustomDateTimeEdit::hideEvent(QHideEvent* e)
{
    // Minimising the window also hides the edit, but the picker is then kept.
    if (!isVisible() && !window()->isMinimized())
        closePicker();
    QDateTimeEdit::hideEvent(e);
}

// Does not call the base class, so the arrow buttons, arrow keys and wheel leave the value
// unchanged.
void CustomDateTimeEdit::stepBy(int steps)
{
    qDebug() << "stepBy>>>" << steps;
}
