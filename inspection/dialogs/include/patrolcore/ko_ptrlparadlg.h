// The inspection parameter dialog ("巡检系统参数设置"): report units, filter
// thresholds, anomaly display and the project's storage folder, as working
// copies of the context's parameter set (dataset 1). Not modal; initDlg
// fills it from the parameter set and is run before every showing, so the
// dialog always shows the open project. 确定 writes the values back; a
// changed label switch sends "ShowDiffLable"/"HideDiffLable" for every
// loaded observation (ptrl::PostSceneEvent), a changed display mode or
// buffer radius re-masks them in the anomaly table; a changed folder is
// stored through ParaSet::UpdataDirpath. GUI thread only.
#pragma once

#include "patrolcore/PatrolDialogsExport.h"

#include <framekit/BaseDialog.h>

#include <string>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabWidget;

class PATROLDLG_EXPORT ko_ptrlparadlg : public BaseDialog
{
    Q_OBJECT
public:
    explicit ko_ptrlparadlg(QWidget* parent = nullptr);
    ~ko_ptrlparadlg() override;

    void initTitleBar();
    void initDlg();

    // working copies
    double m_height = 0;
    double m_area = 0;
    double m_edge = 0;
    std::string m_strfly;
    std::string m_strreport;
    int m_bufferValue = 100;
    bool m_showLable = false;
    int m_showDiffStyle = 0;
    bool m_selectStyle = false;
    QString m_dir;

    QTabWidget* tabWidget;
    QPushButton* pushButton_ok;
    QPushButton* pushButton_cancle;
    QLineEdit* lineEdit_strfly;
    QLineEdit* lineEdit_strreport;
    QDoubleSpinBox* doubleSpinBox_height;
    QDoubleSpinBox* doubleSpinBox_area;
    QDoubleSpinBox* doubleSpinBox_edge;
    QCheckBox* checkBox_showlable;
    QCheckBox* checkBox_slectestyle;
    QComboBox* comboBox_showdiffstyle;
    QSlider* horizontalSlider_showbuffer;
    QLabel* label_buffervaule;
    QLineEdit* lineEdit_dir;
    QPushButton* pushButton_opendir;

public slots:
    void OnChangeheight(double v);
    void OnChangearea(double v);
    void OnChangeedge(double v);
    void OnChangestrply(const QString& t);
    void OnChangestrreport(const QString& t);
    void OnChangeShowlable(int state);
    void OnChangeselectestyle(int state);
    void OnChangeShowDiffStyle(int i);
    void OnChangeBuffervalue(int v);
    void OnSetdirpath();
    void OnOk();
    void OnCancle();
    void Warnings(const QString& text);

private:
    void buildForm();
};
