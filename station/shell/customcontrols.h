// Shared controls of the station's pages: the sliding on/off switch, the
// date-time edit with its pop-up picker, and the picker's list view.
#pragma once

#include <QDateTime>
#include <QDateTimeEdit>
#include <QListView>
#include <QTimer>
#include <QWidget>

// Forward declarations suffice because the members are pointers; code that uses knob() must
// include QLabel's header itself.
class QLabel;
class QStandardItemModel;

class CustomButton : public QWidget
{
    Q_OBJECT
public:
    CustomButton(QWidget* parent, int width, int height, const QString& onText, const QString& offText);
    ~CustomButton() override;

    void setState(int state);
    int state() const { return m_state; }
    // Hands out the switch's own label, not a copy, so a caller must not delete it.
    QLabel* knob() const { return m_knob; }

signals:
    void signalStateChanged(int istate);

public slots:
    void move_slot();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void arriveOn(bool boldText);
    void arriveOff();

    QLabel* m_knob;
    // Held by value, so the timer stops and dies with the switch and no tick can outlive the
    // widget.
    QTimer m_timer;
    int m_width, m_height;
    int m_motion;
    int m_pos = 0;
    int m_long, m_short, m_travel;
    QString m_onText, m_offText;
    int m_state = 0;
};

class CustomListView : public QListView
{
    Q_OBJECT
public:
    explicit CustomListView(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* e) override;
};

class DateTimePicker : public QWidget
{
    Q_OBJECT
public:
    explicit DateTimePicker(QWidget* parent = nullptr);

    void setDateTime(const QDateTime& dt);
    void setDateVisible(bool visible);
    QString dateTimeText() const;
    void updateDays(int year);

signals:
    void signalDateTimeSelected(QString dt);

public slots:
    void slotOnDateTimeChanged(QDateTime dt);
    void slotOnYearClicked(QModelIndex index);
    void slotOnMonthClicked(QModelIndex index);
    void slotOnDayClicked(QModelIndex index);
    void slotOnHourClicked(QModelIndex index);
    void slotOnMinuteClicked(QModelIndex index);
    void slotOnPickerClose();

private:
    void fill(QStandardItemModel* model, int from, int to);
    void rebuildDays(int year, int month);
    int currentValue(QListView* list) const;
    void select(QListView* list, int value);

    // Lists, models and labels are parallel arrays of five, one size for the five units the click
    // slots name: year, month, day, hour and minute. A further unit would need all three to grow
    // together.
    CustomListView* m_lists[5];
    QStandardItemModel* m_models[5];
    QLabel* m_labels[5];
};

class CustomDateTimeEdit : public QDateTimeEdit
{
    Q_OBJECT
public:
    explicit CustomDateTimeEdit(QWidget* parent = nullptr);
    ~CustomDateTimeEdit() override;

    void updatePopupGeometry();
    DateTimePicker* picker() const { return m_picker; }
    // Qt calls this virtual for the arrow buttons, the arrow keys and the wheel alike, so a change
    // here alters all of those ways of stepping.
    void stepBy(int steps) override;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void closePicker();
    // Starts as null, and picker() returns it unchecked, so a caller must test the pointer before
    // using it.
    DateTimePicker* m_picker = nullptr;
};
