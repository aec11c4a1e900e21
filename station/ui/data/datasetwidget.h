// The processing settings page: algorithm, folders, colour scheme, the
// coverage and crop growth thresholds, the custom index table, and the
// registration and grey-board panels. It computes nothing: the main window
// reads its getters when a run starts and receives its requests as signals.
#pragma once

#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class Data_Widget;
class RegistrationPanels;
class customSliderForm;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QSlider;
class QTableWidget;
class QTableWidgetItem;
class QToolButton;

class DataSetWidget : public QWidget
{
    Q_OBJECT
public:
    DataSetWidget(int userPower, QWidget* parent);
    ~DataSetWidget() override;

    void setDataWidget(Data_Widget* page) { m_dataWidget = page; }
    QString getInputFolder() const;
    void setInputFolder(const QString& folder);
    int getAlgorithmType() const;
    int getColorRampIndex() const;
    QList<double> getCoverageThresholds() const;
    QList<double> getNdviGredThresholds() const;

    // Custom index table.
    void setCustomIndexList(const QVariantMap& list);
    void selectIndexByName(const QString& name);
    QStringList keepCurrentCustomIndexViaChanged();
    QVariantMap getCurrentCustomIndex();

    // Registration and grey-board panels.
    QList<double> getReferenceReflectances() const;
    void setImageRegistrationResult(int kind, const QString& text);

    // [name, formula] of the custom index kept when the operator left the
    // page; the main window reads it directly.
    QStringList m_indexNames;

    customSliderForm* thresholdSlider() const { return m_sliderForm; }
    QTableWidget* indexTable() const { return m_table; }

public slots:
    void slotOnUpdateSavePath(QString path);
    void slotOnSetOutputFolder();
    void slotOnSetInputFolder();
    void slotOnAlgorithmChanged(int index);
    void slotOnGREDValueChanged(int value);
    void slotOnGREDSpinChanged(double value);
    void slotOnNDVIDoubleValueChanged(double value);
    void slotOnVegetationDoubleValueChanged(double value);
    void slotOnDragButtonValue(int tag, float value);
    void slotOnNdviThrChanged();
    void slotOnGredThrChanged();
    void slotOnNDVIValueChanged(int value);
    void slotOnNDVISpinChanged(double) {}
    void soltOnInputFolderChanged();
    void slotOnPreviewRefresh() {}
    void slotOnVegetationCoverage() {}
    // Custom index table.
    void slotOnAddCustomIndex();
    void slotOnDeleteIndex();
    void slotOnModifyIndex();
    void slotOnCustomDoubleClicked(QTableWidgetItem* item);
    void slotOnItemDataChanged(QTableWidgetItem* item);

signals:
    void signalRunImageRegistration(QVariantMap task);
    void signalRunRefCompute(QVariantMap request);
    void sgInputPathToPlayDirectory(QString folder);
    void sgEnableOutputBtnOrNot(bool bOpenOrNot, bool record = true);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void buildForm();
    QWidget* buildAlgorithmSection();
    QWidget* buildIndexSection();
    QWidget* buildFolderSection();
    QWidget* buildCoverageSection();
    QWidget* buildCropSection();
    // The registration and grey-board sections (headings and panels, in
    // page order) and the page's start-up of them.
    QList<QWidget*> buildRegistrationPanels();
    void setClientInputFolder(const QString& path);
    bool readStationSaveFolder(QString* folder, bool* queryOk) const;
    // True (after showing the busy message) while the data browser runs a batch.
    bool refusedWhileBatchRuns();
    QString chooseFolder(const QString& caption);
    QWidget* mainWindow() const;

    int m_registrationState = 0;
    int m_algorithmIndex = 0;
    QString m_inputFolder;
    QWidget* m_mainWindow;
    Data_Widget* m_dataWidget = nullptr;
    customSliderForm* m_sliderForm = nullptr;
    QStringList m_registrationFiles;

    QComboBox* m_algorithm = nullptr;
    QComboBox* m_colour = nullptr;
    QLabel* m_colourLabel = nullptr;
    QLineEdit* m_input = nullptr;
    QLineEdit* m_output = nullptr;
    QToolButton* m_inputButton = nullptr;
    QWidget* m_indexSection = nullptr;
    QWidget* m_coverageSection = nullptr;
    QWidget* m_cropSection = nullptr;
    QTableWidget* m_table = nullptr;
    QDoubleSpinBox* m_ndviSoil = nullptr;
    QDoubleSpinBox* m_ndviVeg = nullptr;
    QDoubleSpinBox* m_gred = nullptr;
    QSlider* m_gredSlider = nullptr;
    QDoubleSpinBox* m_rrvi = nullptr;
    QDoubleSpinBox* m_cropNdvi = nullptr;
    QSlider* m_cropNdviSlider = nullptr;
    QDoubleSpinBox* m_cropGred = nullptr;
    QSlider* m_cropGredSlider = nullptr;
    // Registration and grey-board panels.
    RegistrationPanels* m_panels = nullptr;
};
