// The lower half of the processing settings page: the image registration
// panel (scan a folder of band images, choose the reference band, request a
// registration run) and the grey-board panel (reference reflectances per
// band, request a grey-board calibration). Requests leave as signals; the
// main window reports back through setImageRegistrationResult.
#pragma once

#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;

class RegistrationPanels : public QWidget
{
    Q_OBJECT
public:
    explicit RegistrationPanels(QWidget* parent = nullptr);

    // Where the owning page's folders and busy state come from: the input
    // folder (dialog start), the output folder ("out" of the grey-board
    // request) and whether a batch run refuses operator actions.
    void setInputFolderSource(std::function<QString()> f) { m_inputFolder = std::move(f); }
    void setOutputFolderSource(std::function<QString()> f) { m_outputFolder = std::move(f); }
    void setBusyCheck(std::function<bool()> f) { m_busy = std::move(f); }

    void setImageRegistrationResult(int type, const QString& text);
    QList<double> getReferenceReflectances() const;

    QStringList getFolderFileList(const QString& folder);
    static bool checkBandFiles(const QString& folder, const QString& group, const QString& ext);
    // The scan of slotOnImageRegistrationFolder once a folder is chosen.
    void scanRegistrationFolder(const QString& folder);
    int registrationState() const { return m_registrationState; }

signals:
    void signalRunImageRegistration(QVariantMap task);
    void signalRunRefCompute(QVariantMap request);

public slots:
    void slotOnImageRegistrationWidget();
    void slotOnImageRegistrationFolder();
    void slotOnStartImageRegistration();
    void slotOnHawkRadianceWidget();
    void slotOnSetMatrixFolder();
    void slotOnHawkRadiance();

private:
    bool refuseWhenBusy();
    QString inputFolder() const { return m_inputFolder ? m_inputFolder() : QString(); }

    std::function<QString()> m_inputFolder, m_outputFolder;
    std::function<bool()> m_busy;
    int m_registrationState = 0;
    QStringList m_registrationFiles;
    QWidget* m_registrationPanel;
    QWidget* m_greyPanel;
    QLabel* m_registrationStatus;
    QLabel* m_registrationResult;
    QLabel* m_greyStatus;
    QLineEdit* m_registrationFolder;
    QComboBox* m_referenceBand;
    QLineEdit* m_greyFolder;
    QComboBox* m_recognition;
    QList<QDoubleSpinBox*> m_reflectances; // 555, 660, 720, 840 nm
};
