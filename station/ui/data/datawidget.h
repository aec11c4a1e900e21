// The data browser: camera folders, their capture groups and the group's
// image files as they lie on disk, two image views, and the requests the
// operator starts from here (processing runs, region statistics, record
// sheets). Results come back from the main window through the setters.
#pragma once

#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class DataSetWidget;
class QCheckBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QRadioButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class Data_Widget : public QWidget
{
    Q_OBJECT
public:
    Data_Widget(int userPower, QWidget* parent);
    ~Data_Widget() override;

    void setDataSetWidget(DataSetWidget* page) { m_dataSetWidget = page; }
    // Root folder with "/" separators; a missing folder changes nothing.
    void setClientRootDir(const QString& dir);
    static QStringList listSubDirs(const QString& path);
    QString getSelectedGroupName() const;
    // 2 outside batch mode; in batch mode 1 while a run goes on, else 0.
    int isComputeRunning() const;
    void setComputeState(bool renderMode, bool enableOutput);
    void resetComputeButton();
    void setProgressPercent(double percent);
    void setProgressValue(int percent);
    // The progress line of a run that failed, with the worker's reason.
    void showRunFailure(const QString& why);
    void showResultImages(const QVariantMap& result);
    void updateSelectAllState();
    void loadGroupImages(const QString& group);
    QString rootDir() const { return m_clientRootDir; }

    // The region statistics form is its own page; it is made through this
    // maker (a QWidget with the slots setIndexInfo(int,QString,QString),
    // setGroupFiles(bool,QStringList,QStringList,int),
    // showStatisticsMessage(QString), slotOnMeanValueListFromThread(QVariantMap)
    // and the signals signalROIMeanValue(QVariantMap),
    // signalDateTimeChanged(QVariantMap), accepted()).
    using StatisticsFormMaker = std::function<QWidget*()>;
    static void setStatisticsFormMaker(StatisticsFormMaker maker);

    // State the main window reads and writes.
    bool m_bBatchProcess = false;  // batch view on
    bool m_bStopRequested = false; // the operator stopped a batch
    bool m_bRenderMode = true;     // compute button idles as "运算与渲染"
    QString m_curGroupName;        // group named in the progress text

    QTreeWidget* cameraTree() const { return m_tree; }
    QListWidget* groupList() const { return m_groups; }
    QListWidget* imageList() const { return m_images; }
    QToolButton* computeButton() const { return m_compute; }
    QLabel* leftView() const { return m_left; }
    QLabel* rightView() const { return m_right; }
    QLabel* progressText() const { return m_progressText; }
    QProgressBar* progressBar() const { return m_progressBar; }
    QRadioButton* batchButton() const { return m_batchButton; }
    QCheckBox* selectAllBox() const { return m_selectAll; }
    QVariantMap lastResult() const { return m_resultMap; }
    QWidget* statisticsForm() const { return m_statisticsForm; }
    QCheckBox* groupCheckBox(int row) const;

public slots:
    void addClientDir(QStringList names);
    void slotOnCurrentGroup();
    void slotOnMeanValueList(QVariantMap result);
    void slotOnClientDirClicked(QTreeWidgetItem* item, int column);
    void slotOnClientDirChanged(QTreeWidgetItem* item, int column);
    void slotOnGroupDirClicked(QListWidgetItem* item);
    void slotOnImageDirClicked(QListWidgetItem* item);
    void slotOnPreviousGroup();
    void slotOnComputeRender();
    void slotOnSaveResult();
    void slotOnROIMeanValueWidget();
    void slotOnNextGroup();
    void slotOnNextBandImage();
    void slotOnPreviousBandImage();
    void slotOnDSFDateTimeChanged(QVariantMap change);
    void slotOnRadioClicked();
    void slotOnSelectAllNone(int state);
    void slotCheckboxStateChanged(int);
    void slotCheckboxStateChangedAll();
    void slotOnRadioTip();
    void slotOnStatisticsFormAccepted();

signals:
    void signalComputeRender(QStringList paths);
    void signalRunROIMeanValue(QVariantMap request);
    void signalMeanValueListFromThread(QVariantMap result);
    void sgGetDirNameToCheckDeviceNo(QString dir);
    void sgBatchProcess(bool batch);
    void sgCheckboxStateChangedAll();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildForm();
    void message(const QString& text, const QString& title = QStringLiteral("系统提示"));
    bool refusedWhileBatchRuns();
    void stopStep();
    void resetViewFrames();
    QString currentCamera() const;
    QString cameraFolder() const;
    QString shownGroup() const;
    QListWidgetItem* currentGroupItem();
    QStringList groupNames(int fromRow) const;
    QString selectedImageName() const;

    int m_selectedView = 0;
    int m_groupIntervalMinutes = 5;
    bool m_updatingSelectAll = false;
    QString m_resultImage;
    QWidget* m_mainWindow;
    DataSetWidget* m_dataSetWidget = nullptr;
    QString m_clientRootDir;
    QWidget* m_statisticsForm = nullptr;
    QVariantMap m_resultMap;

    QTreeWidget* m_tree;
    QListWidget* m_groups;
    QListWidget* m_images;
    QRadioButton* m_batchButton;
    QCheckBox* m_selectAll;
    QToolButton* m_compute;
    QToolButton* m_saveSheet;
    QWidget* m_leftFrame;
    QWidget* m_rightFrame;
    QLabel* m_left;
    QLabel* m_right;
    QWidget* m_progressRow;
    QLabel* m_groupCaption;
    QLabel* m_progressText;
    QWidget* m_batchRow;
    QLabel* m_batchCaption;
    QProgressBar* m_progressBar;
};
