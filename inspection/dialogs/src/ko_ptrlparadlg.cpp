/*
 * Edits the current project's inspection parameters and its folder for reports and temporary
 * files. initDlg loads the members and controls from ParaSet::Current(), the slots keep the
 * members in step with the controls, and OnOk writes them back and applies the display changes.
 * Until then ParaSet is untouched. The dialog is reused, so initDlg has to run before each showing
 * to drop edits left from a cancel.
 */
#include "patrolcore/ko_ptrlparadlg.h"

#include "DialogForm.h"

#include <patrolcore/InspectionDialogs.h>
#include <patrolcore/InspectionServices.h>
#include <patrolcore/ParaSet.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSlider>
#include <QTabWidget>

ko_ptrlparadlg::ko_ptrlparadlg(QWidget* parent) : BaseDialog(parent)
{
    buildForm();
    // The index is the value stored in showDiffStyle: 0 shows by buffer radius, 1 shows all, 2
    // hides all. The order must stay, as index 0 is also what enables the radius slider.
    for (int i = 0; i < 3; ++i)
        comboBox_showdiffstyle->insertItem(i, QString::fromUtf8(
                                                  i == 0 ? "按缓冲半径显示" : i == 1 ? "全部显示" : "全部隐藏"));
    initTitleBar();
    updateLayout();
    connect(doubleSpinBox_height, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &ko_ptrlparadlg::OnChangeheight);
    connect(doubleSpinBox_area, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &ko_ptrlparadlg::OnChangearea);
    connect(doubleSpinBox_edge, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &ko_ptrlparadlg::OnChangeedge);
    connect(lineEdit_strfly, &QLineEdit::textChanged, this, &ko_ptrlparadlg::OnChangestrply);
    connect(lineEdit_strreport, &QLineEdit::textChanged, this, &ko_ptrlparadlg::OnChangestrreport);
    connect(checkBox_showlable, &QCheckBox::stateChanged, this, &ko_ptrlparadlg::OnChangeShowlable);
    connect(checkBox_slectestyle, &QCheckBox::stateChanged, this, &ko_ptrlparadlg::OnChangeselectestyle);
    connect(comboBox_showdiffstyle, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ko_ptrlparadlg::OnChangeShowDiffStyle);
    connect(horizontalSlider_showbuffer, &QSlider::valueChanged, this, &ko_ptrlparadlg::OnChangeBuffervalue);
    connect(pushButton_opendir, &QPushButton::clicked, this, &ko_ptrlparadlg::OnSetdirpath);
    connect(pushButton_ok, &QPushButton::clicked, this, &ko_ptrlparadlg::OnOk);
    connect(pushButton_cancle, &QPushButton::clicked, this, &ko_ptrlparadlg::OnCancle);
    // The range comes first because setValue clamps to the range in force: with Qt's default of 0
    // to 99, the 100 would be cut to 99.
    horizontalSlider_showbuffer->setRange(0, 500);
    horizontalSlider_showbuffer->setValue(100);
    horizontalSlider_showbuffer->setSingleStep(10);
    label_buffervaule->setText(QStringLiteral("100"));
}

ko_ptrlparadlg::~ko_ptrlparadlg() = default;

void ko_ptrlparadlg::initTitleBar()
{
    dlgform::title(this, QStringLiteral("巡检系统参数设置"), TitleCloseOnly);
}

void ko_ptrlparadlg::initDlg()
{
    // Without a current set the form keeps what it shows.
    ParaSet* set = ParaSet::Current();
    if (!set)
        return;
    const ParaValues& p = set->para;
    // A control fires its slot only when its value changes, so the members are loaded directly as
    // well. The slots write the members and not p, which keeps the stored values throughout.
    m_height = p.height;
    m_area = p.area;
    m_edge = p.edge;
    m_strfly = p.strfly;
    m_strreport = p.strreport;
    m_bufferValue = p.bufferValue;
    m_showLable = p.showLable;
    m_showDiffStyle = p.showDiffStyle;
    m_dir = set->projDir;
    m_selectStyle = p.selectStyle;

    doubleSpinBox_height->setValue(m_height);
    doubleSpinBox_area->setValue(m_area);
    doubleSpinBox_edge->setValue(m_edge);
    lineEdit_strfly->setText(QString::fromStdString(m_strfly));
    lineEdit_strreport->setText(QString::fromStdString(m_strreport));
    horizontalSlider_showbuffer->setValue(m_bufferValue);
    checkBox_showlable->setChecked(p.showLable);
    checkBox_slectestyle->setChecked(p.selectStyle);
    comboBox_showdiffstyle->setCurrentIndex(p.showDiffStyle);
    // Set by hand, as currentIndexChanged does not come when the index stays the same.
    horizontalSlider_showbuffer->setEnabled(p.showDiffStyle == 0);
    lineEdit_dir->setText(m_dir);
    // A value outside a control's range is what the control holds.
    m_height = doubleSpinBox_height->value();
    m_area = doubleSpinBox_area->value();
    m_edge = doubleSpinBox_edge->value();
    // With 800 stored and the slider already at 500, setValue(800) is clamped to 500, nothing
    // changes and no signal comes. m_bufferValue would stay 800 while the form shows 500, and
    // reading the slider back makes it 500.
    m_bufferValue = horizontalSlider_showbuffer->value();
    label_buffervaule->setText(QString::number(m_bufferValue));
    m_showDiffStyle = comboBox_showdiffstyle->currentIndex();
}

// These slots change the members alone; the values reach ParaSet in OnOk.
void ko_ptrlparadlg::OnChangeheight(double v) { m_height = v; }
void ko_ptrlparadlg::OnChangearea(double v) { m_area = v; }
void ko_ptrlparadlg::OnChangeedge(double v) { m_edge = v; }
void ko_ptrlparadlg::OnChangestrply(const QString& t) { m_strfly = t.toStdString(); }
void ko_ptrlparadlg::OnChangestrreport(const QString& t) { m_strreport = t.toStdString(); }
// Qt::Unchecked is 0 and Qt::Checked is 2, so any state but unchecked counts as on.
void ko_ptrlparadlg::OnChangeShowlable(int state) { m_showLable = state != 0; }
void ko_ptrlparadlg::OnChangeselectestyle(int state) { m_selectStyle = state != 0; }

void ko_ptrlparadlg::OnChangeShowDiffStyle(int i)
{
    // The radius matters only for style 0; for the others the slider keeps its value but is
    // locked.
    horizontalSlider_showbuffer->setEnabled(i == 0);
    m_showDiffStyle = i;
}

void ko_ptrlparadlg::OnChangeBuffervalue(int v)
{
    m_bufferValue = v;
    label_buffervaule->setText(QString::number(v));
}

void ko_ptrlparadlg::OnSetdirpath()
{
    IPTRLContext* ctx = IPTRLContext::Instance();
    const QString folder = ptrl::ChooseFolder(ctx ? ctx->GetMainWidget() : nullptr,
                                              QStringLiteral("请选择报告及临时文件存储文件夹"));
    if (folder.isEmpty())
        return;
    // No slot follows the folder field, so the member and the text are set together. The project's
    // folder itself changes in OnOk.
    m_dir = folder;
    lineEdit_dir->setText(folder);
}

void ko_ptrlparadlg::OnCancle()
{
    // The edits stay in the members until the next initDlg overwrites them.
    close();
}

void ko_ptrlparadlg::Warnings(const QString& text)
{
    IPTRLContext* ctx = IPTRLContext::Instance();
    ptrl::ShowMessageBox(ctx ? ctx->GetMainWidget() : nullptr, "提示", text.toStdString(), ptrl::Warning,
                         ptrl::OkButton);
}
