// The calibration board page ("相机波段配准"): in a folder of 16-bit TIF
// board images the operator outlines the grey board on each of the four band
// images and the page reports the board's mean radiance per band; a folder
// of calibration JPGs is converted to TIFs instead, one image at a time.
#pragma once

#include "framelesswindow.h"

#include <QList>
#include <QMutex>
#include <QPoint>
#include <QStringList>
#include <QThreadPool>
#include <QVariantMap>
#include <QWidget>

class QProgressBar;
class QScrollArea;
class QTableWidget;
class QTableWidgetItem;
class QToolButton;
class QRadioButton;
class QVBoxLayout;
class imageWidget;

// Lists folders and "*.tif" / "*.jpg" files (letter case ignored).
class ImageDirScanner
{
public:
    explicit ImageDirScanner(const QString& root) : m_root(root) {}
    int getSubDirCount(const QString& folder) const;
    int getImageFileCount(const QString& folder) const;
    QStringList getSubDirPaths(const QString& folder) const;
    QStringList getImageFiles(const QString& folder) const;
    QStringList getImageFilesRecursive(const QString& folder) const;

private:
    QString m_root;
};

// Usual order: setRefComputeInfo or slotOriginalFile loads a folder, board images are added and
// outlined in TIF mode, and slotStartRegistration runs the calculation or the batch. Use it from
// the GUI thread.
class mainWidget : public QWidget
{
    Q_OBJECT
public:
    explicit mainWidget(QWidget* parent = nullptr);
    ~mainWidget() override;

    void setRefComputeInfo(const QVariantMap& map);
    void loadInputFolder(const QString& folder);
    // The body of slotAddCalibration once files are chosen.
    void addCalibrationFiles(const QStringList& files);

    // For the window's tests.
    bool isJpgMode() const { return m_jpgMode; }
    bool isProcessing() const { return m_processing; }
    bool isMultiLevel() const { return m_multiLevel; }
    int imageTotal() const { return m_imageTotal; }
    QStringList allImages() const { return m_allImages; }
    QList<int> runningTotals() const { return m_runningTotals; }
    imageWidget* imageView(int row) const { return m_views.value(row); }
    QTableWidget* table() const { return m_table; }
    QProgressBar* progressBar() const { return m_progress; }
    QList<double> referenceReflectances() const { return m_reference; }

    static QString groupCodeOf(const QString& path);

signals:
    void ExitThreadCmd();
    // Mean radiances of the four bands in table row order; not sent when a check or a band fails.
    void signalCameraRadiance(QList<double> list);
    void signalRefClose();
    void sgAlwayCoordinate(QString qtrCameraNo, QList<int> list);
    void sgCorrectCoordinate(QString qtrCameraNo, QList<int> list);

public slots:
    void slotConfigFile();
    void slotOriginalFile();
    void slotRegistrationFile();
    void slotAddCalibration();
    void slotDeleteCalibration();
    void slotStartRegistration();
    void slotStopRegistration();
    void slotOnSpinChanged(double data);
    void slotOnItemClicked(QTableWidgetItem* item);
    void onScrollBarValueChanged(int) {}
    void soltExitApp();
    void soltMinimized();
    void slotPolygon(int index, QStringList list);
    void slotReceiveCount();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void buildForm();
    void resetTable();
    void setTableCell(int row, int column, const QString& text);
    void addImageView(int row);
    void startJpgTasks();
    void computeBoardRadiance();
    void onProgress(int percent);
    bool refuseWhileProcessing(const QString& text);
    QString makeOutputSubdir(const QString& subfolder);

    QTableWidget* m_table = nullptr;
    QProgressBar* m_progress = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_imageColumn = nullptr;
    QToolButton* m_add = nullptr;
    QToolButton* m_delete = nullptr;
    QToolButton* m_start = nullptr;

    // One place per table row, null where no image is shown. The views belong to the scroll area's
    // contents, not to this list.
    QList<imageWidget*> m_views;
    // Board reflectance by table row; valid values lie strictly between 0 and 1.
    QList<double> m_reference;
    // Whether each of the four bands has an outline, kept by slotPolygon.
    QList<bool> m_regionFlags;
    // For each subfolder, the number of images up to and including it; filled in the order of
    // m_subDirs.
    QList<int> m_runningTotals;
    WindowDrag m_drag;
    // Images reported in the present batch; changed on the GUI thread and set to zero when a batch
    // starts.
    int m_finished = 0;
    QThreadPool m_pool;
    QString m_inputFolder, m_outputFolder;
    // Bare names sorted by name, filled when the images lie directly in the input folder. It is
    // empty in multi-level mode, where m_allImages is used.
    QStringList m_fileNames;
    // Index of the next image to hand to a task.
    int m_nextFile = 0;
    // Images in the loaded folder or its subfolders; the progress percentage is measured against
    // it.
    int m_imageTotal = 0;
    // Held while startJpgTasks picks a path and advances m_nextFile, so that the two stay in step.
    QMutex m_handOut;
    QStringList m_subDirs;
    int m_subDirCount = 0;
    QStringList m_outputSubDirs;
    // Absolute paths, grouped by subfolder so that m_runningTotals can divide them.
    QStringList m_allImages;
    // True when the images come from subfolders; each of those then gets its own output folder.
    bool m_multiLevel = false;
    bool m_jpgMode = false;
    // Set once startJpgTasks begins queueing and cleared at 100 percent or by
    // slotStopRegistration.
    bool m_processing = false;
};
