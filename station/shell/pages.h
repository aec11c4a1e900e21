// The camera and data pages the main window places. These are the frames
// of the pages: their names, signals and slots, with the state the main
// window reads. Their content arrives with the camera management and data
// analysis user interfaces.
#pragma once

#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

// The camera pages of the camera management interface (station/ui/camera).
#include "addcameradialog.h"
#include "cameramaintainwidget.h"
#include "cameramarkerinfowidget.h"
#include "camerasetwidget.h"
#include "exposuresetwidget.h"
#include "ftpprogresswidget.h"
#include "gis_widget.h"
#include "statewidget.h"
#include "systemsetwidget.h"
#include "videowidget.h"

class QLabel;

class DataSetWidget;

class Data_Widget : public QWidget
{
    Q_OBJECT
public:
    Data_Widget(int userPower, QWidget* parent);
    void setDataSetWidget(DataSetWidget* page) { m_dataSet = page; }
    void setClientRootDir(const QString& dir);
    int isComputeRunning() const { return m_running ? 1 : 0; }
    QString getSelectedGroupName() const { return m_selectedGroup; }
    void setComputeState(bool renderMode, bool enableOutput);
    void resetComputeButton();
    void setProgressPercent(double percent);
    void setProgressValue(int percent);
    void showResultImages(const QVariantMap& result);
    QString rootDir() const { return m_root; }

    bool m_bBatchProcess = false;
    bool m_bStopRequested = false;
    bool m_bRenderMode = true;
    QString m_curGroupName;

public slots:
    void slotOnCurrentGroup();
    void slotOnMeanValueList(QVariantMap result);

signals:
    void signalComputeRender(QStringList paths);
    void signalRunROIMeanValue(QVariantMap request);
    void sgGetDirNameToCheckDeviceNo(QString dir);
    void sgBatchProcess(bool batch);
    void signalMeanValueListFromThread(QVariantMap result);

private:
    DataSetWidget* m_dataSet = nullptr;
    QString m_root;
    QString m_selectedGroup;
    bool m_running = false;
    QLabel* m_progress;
    QVariantMap m_lastResult;
};

class DataSetWidget : public QWidget
{
    Q_OBJECT
public:
    DataSetWidget(int userPower, QWidget* parent);
    void setDataWidget(Data_Widget* page) { m_data = page; }
    QString getInputFolder() const { return m_input; }
    void setInputFolder(const QString& folder) { m_input = folder; }
    int getAlgorithmType() const { return m_algorithm; }
    int getColorRampIndex() const { return 0; }
    QVariantMap getCurrentCustomIndex() const;
    QList<double> getReferenceReflectances() const { return {0.5, 0.5, 0.5, 0.5}; }
    QList<double> getCoverageThresholds() const { return {0.1, 0.8, 0.0, 1.0}; }
    QList<double> getNdviGredThresholds() const { return {0.3, 0.0}; }
    void setImageRegistrationResult(int kind, const QString& text);
    void setCustomIndexList(const QVariantMap& list);
    void selectIndexByName(const QString& name);
    QStringList keepCurrentCustomIndexViaChanged();
    QStringList m_indexNames;

public slots:
    void slotOnUpdateSavePath(QString path);

signals:
    void signalRunImageRegistration(QVariantMap task);
    void signalRunRefCompute(QVariantMap request);
    void sgInputPathToPlayDirectory(QString folder);
    void sgEnableOutputBtnOrNot(bool a, bool b);

private:
    Data_Widget* m_data = nullptr;
    QString m_input;
    QString m_savePath;
    int m_algorithm = 0;
};
