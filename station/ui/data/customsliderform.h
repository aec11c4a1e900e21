// The two- to four-handle threshold slider of the processing settings page:
// a thin bar split into coloured segments at the thresholds, each threshold a
// small square handle dragged along the bar.
#pragma once

#include <QPoint>
#include <QPushButton>
#include <QVariantMap>
#include <QWidget>

class QLabel;
class QTimer;

// A handle: moves with the mouse, never shows a pressed state or clicks.
class CDragPushButton : public QPushButton
{
    Q_OBJECT
public:
    explicit CDragPushButton(QWidget* parent);

signals:
    void signalSendRect();
    void signalReturnCenter();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    QPoint m_pressPos;
};

class customSliderForm : public QWidget
{
    Q_OBJECT
public:
    explicit customSliderForm(QWidget* parent = nullptr);

    // "count" (2..5 segments), "decimals", "flag" (colour scheme; 1 adds "%"
    // to the value labels), "min", "max", "valueA".."valueD"; a missing key is 0.
    void setSliderInfo(const QVariantMap& info);
    void relayout(int count);
    void setHandleValue(int tag, float value);

    // Thresholds and pixel positions of handle tag (0 A .. 3 D).
    float handleValue(int tag) const { return m_value[tag]; }
    int handlePos(int tag) const { return m_pos[tag]; }
    CDragPushButton* handle(int tag) const { return m_btn[tag]; }
    QLabel* valueLabel(int tag) const { return m_label[tag]; }
    QLabel* segment(int i) const { return m_segment[i]; }

    int positionOf(float value) const;
    float valueAt(int pos) const;

signals:
    void signalDragButtonValue(int flag, float value);

public slots:
    void slotOnASendRect() { handleMoved(0); }
    void slotOnBSendRect() { handleMoved(1); }
    void slotOnCSendRect() { handleMoved(2); }
    void slotOnDSendRect() { handleMoved(3); }
    void slotOnSliderResized();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void initHandles(int count, int flag);
    void placeSegments();
    int handleCount() const { return m_count - 1; }
    // Keeps handle i between its neighbours, updates its segments, value and
    // label, and reports a drag.
    void handleMoved(int i);
    QString valueText(float value) const;

    int m_count = 3;
    int m_decimals = 0;
    float m_min = 0, m_max = 0;
    float m_value[4] = {0.25f, 0.5f, 0.7f, 0.85f};
    int m_pos[4] = {0, 0, 0, 0};
    int m_flag = 0;
    CDragPushButton* m_btn[4] = {nullptr, nullptr, nullptr, nullptr};
    QLabel* m_valueLabel = nullptr;
    QLabel* m_label[4] = {nullptr, nullptr, nullptr, nullptr};
    QLabel* m_segment[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    QWidget* m_bar = nullptr;
    QTimer* m_resizeTimer = nullptr;
};
