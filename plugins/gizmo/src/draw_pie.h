// The obstacle statistics window: a table of the total and the count per
// category, and a pie of the categories with percentage labels and a legend,
// painted on the window itself (QPainter).
#pragma once

#include <framekit/BaseWindow.h>

#include <QColor>
#include <QList>
#include <QStringList>

class QLabel;
class QTableView;

class draw_pie : public BaseWindow
{
    Q_OBJECT
public:
    explicit draw_pie(QWidget* parent = nullptr);
    ~draw_pie() override;

    // Names and counts in the same order; called once before showing.
    void setPieData(const QStringList& names, const QList<int>& counts);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList m_names;
    QList<int> m_counts;
    QList<QColor> m_colours;
    int m_total = 0;
    QTableView* m_table;
};
