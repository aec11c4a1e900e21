// The line chart of region statistics over capture groups: one text label
// per capture group on the x axis, a fitted text scale on the y axis, one
// line per series; optionally a series panel (visibility, value, colour,
// line style) beside the plot.
#pragma once

#include <QList>
#include <QMap>
#include <QStringList>
#include <QVariantMap>
#include <QVector>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QCPTextElement;
class QCustomPlot;
class QLabel;
class QPushButton;
class QScrollBar;
class QTreeWidget;

class reflectivityWidget : public QWidget
{
    Q_OBJECT
public:
    // mode 0 shows the series panel, any other mode the plot alone.
    reflectivityWidget(QWidget* parent, int mode);
    ~reflectivityWidget() override;

    void setTitle(const QString& title);
    void clearChart();
    void setMeanValueSeries(const QVariantMap& result);
    void initXName(const QStringList& names);
    void setYAxisTicks(const QList<float>& values);
    void addSeries(const QStringList& names, const QString& valueText, const QColor& colour);

    // Fitted y scale: eleven labels and the axis range.
    struct YScale {
        QVector<double> ticks;
        QStringList labels;
        double lower = 0, upper = 1;
    };
    static YScale fitYScale(const QList<float>& values);
    // The capture-time folder of an entry ("\\" or "/" separated): its
    // second-to-last path component, empty when it has none.
    static QString captureFolder(const QString& entry);

    QCustomPlot* plot() const { return m_plot; }
    QStringList xNames() const { return m_xNames; }

signals:
    void signalEvent(int kind, QString text);
    void signalColorChanged(int series, QColor colour);

public slots:
    void addData(QString series, QString xName, double value);
    void changeGraphVisible();
    void changeGraphColor();
    void horzScrollBarChanged(int value);
    void ComBoxCurrentIndexChanged(int index);
    void slotOutExcelClicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void buildForm(int mode);
    int edgeAt(const QPoint& global) const;

    QCustomPlot* m_plot;
    QCPTextElement* m_title;
    QTreeWidget* m_tree;
    QScrollBar* m_scroll;
    QMap<QString, int> m_xIndex;
    QVector<QCheckBox*> m_checks;
    QVector<QLabel*> m_values;
    QVector<QPushButton*> m_colours;
    QVector<QComboBox*> m_styles;
    QMap<QString, int> m_seriesIndex;
    QStringList m_xNames;
    QMap<QString, QVector<double>> m_seriesValues;
    bool m_pressed = false;
    QPoint m_pressOffset;
    int m_edge = 8;
    bool m_resizeLock = false;
};
