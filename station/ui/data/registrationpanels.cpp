/*
 * Builds two collapsible panels, one for image registration and one for grey-board calibration,
 * and turns their inputs into request maps. Choosing a registration folder scans it, which fills
 * the reference band list and sets the state that the start slot checks later. The start slots run
 * no processing themselves: they pack the current field values into a QVariantMap and emit it.
 * Text about a run comes back through setImageRegistrationResult, which routes it to a label by
 * type. Slots that open a folder dialog or emit a request first pass refuseWhenBusy, while showing
 * or hiding a panel is possible at any time.
 */
#include "registrationpanels.h"

#include "mymessagebox.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString tr(const char* text) { return QCoreApplication::translate("DataSetWidget", text); }

// The parent owns the new label, so callers need not keep the pointer. The object name makes it
// reachable through findChild and style sheet selectors.
QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QToolButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    return b;
}

// A ">>> " heading: caption, flat toggle button, status text.
QWidget* heading(QWidget* parent, const char* name, const char* captionName, const QString& caption,
                 const char* toggleName, QToolButton*& toggle, const char* statusName, QLabel*& status)
{
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    auto* h = new QHBoxLayout(w);
    h->addWidget(label(w, captionName, caption));
    // Both toggle and status are reference parameters: the caller's pointers are filled here, so
    // they can be connected or written to after the call.
    toggle = button(w, toggleName, ">>> ");
    toggle->setStyleSheet("border:none; background: transparent; color: #399D2B;");
    h->addWidget(toggle);
    status = label(w, statusName, QString());
    h->addWidget(status);
    // The stretch takes up the spare width, which keeps the caption, toggle and status together at
    // the left.
    h->addStretch();
    return w;
}

} // namespace

RegistrationPanels::RegistrationPanels(QWidget* parent) : QWidget(parent)
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);

    // Filled by heading() below. A local is enough because the button is needed again only for the
    // connect calls at the end of the constructor, and its parent widget owns it.
    QToolButton* regToggle = nullptr;
    v->addWidget(heading(this, "widget_18", "label_27", tr("图像配准 "), "toolButton_14", regToggle, "label_36",
                         m_registrationStatus));
    m_registrationPanel = new QWidget(this);
    m_registrationPanel->setObjectName("widget_4");
    auto* g2 = new QGridLayout(m_registrationPanel);
    g2->setObjectName("gridLayout_2");
    g2->addWidget(label(m_registrationPanel, "label_32", tr("图像路径：")), 0, 0);
    m_registrationFolder = new QLineEdit(m_registrationPanel);
    m_registrationFolder->setObjectName("lineEdit_8");
    g2->addWidget(m_registrationFolder, 0, 1);
    QToolButton* regFolder = button(m_registrationPanel, "toolButton_15", tr("图像组选择"));
    g2->addWidget(regFolder, 0, 2);
    g2->addWidget(label(m_registrationPanel, "label_33", tr("基准通道：")), 1, 0);
    m_referenceBand = new QComboBox(m_registrationPanel);
    m_referenceBand->setObjectName("comboBox_8");
    g2->addWidget(m_referenceBand, 1, 1);
    QToolButton* regStart = button(m_registrationPanel, "toolButton_16", tr("配准"));
    g2->addWidget(regStart, 1, 2);
    g2->addWidget(label(m_registrationPanel, "label_34", tr("配准结果：")), 2, 0);
    m_registrationResult = label(m_registrationPanel, "label_35", QString());
    g2->addWidget(m_registrationResult, 2, 1);
    v->addWidget(m_registrationPanel);

    QToolButton* greyToggle = nullptr;
    v->addWidget(heading(this, "widget_19", "label_39", tr("灰板标定 "), "toolButton_17", greyToggle, "label_37",
                         m_greyStatus));
    m_greyPanel = new QWidget(this);
    m_greyPanel->setObjectName("widget_17");
    auto* g3 = new QGridLayout(m_greyPanel);
    g3->setObjectName("gridLayout_3");
    QLabel* greyCaption = label(m_greyPanel, "label_28", tr("灰板路径："));
    m_greyFolder = new QLineEdit(m_greyPanel);
    m_greyFolder->setObjectName("lineEdit_7");
    QToolButton* greyFolder = button(m_greyPanel, "toolButton_12", tr("灰板选择"));
    g3->addWidget(greyCaption, 0, 0);
    g3->addWidget(m_greyFolder, 0, 1);
    g3->addWidget(greyFolder, 0, 2);
    // The folder row is not offered: the calibration page chooses its own.
    greyCaption->hide();
    // An explicitly hidden child stays hidden when its parent is shown again, so toggling
    // m_greyPanel does not bring this row back.
    m_greyFolder->hide();
    greyFolder->hide();
    g3->addWidget(label(m_greyPanel, "label_25", tr("识别方式：")), 1, 0);
    m_recognition = new QComboBox(m_greyPanel);
    m_recognition->setObjectName("comboBox_6");
    // This is the sole entry, at index 0, and slotOnHawkRadiance acts on that index alone. An
    // entry added after it would do nothing there until that check is extended.
    m_recognition->addItem(tr("人工识别"));
    g3->addWidget(m_recognition, 1, 1);
    QToolButton* greyStart = button(m_greyPanel, "toolButton_13", tr("计算"));
    g3->addWidget(greyStart, 1, 2);
    g3->addWidget(label(m_greyPanel, "label_29", tr("基准反射率：")), 2, 0);
    auto* bands = new QWidget(m_greyPanel);
    bands->setObjectName("widget_5");
    // Two bands a row, so the panel fits the settings column.
    auto* hb = new QGridLayout(bands);
    int slot = 0;
    struct Band {
        const char *box, *caption, *spin, *text;
    };
    // Row order matters: the first four rows become m_reflectances in this order, and
    // getReferenceReflectances returns them the same way. Moving a row changes which band each
    // value in the request belongs to.
    const Band table[] = {{"widget_7", "label_6", "doubleSpinBox_6", "555nm"},
                          {"widget_11", "label_8", "doubleSpinBox_8", "660nm"},
                          {"widget_8", "label_2", "doubleSpinBox_2", "720nm"},
                          {"widget_9", "label_4", "doubleSpinBox_4", "840nm"},
                          {"widget_6", "label_7", "doubleSpinBox_7", "450nm"}};
    for (const Band& b : table) {
        auto* box = new QWidget(bands);
        box->setObjectName(b.box);
        auto* bl = new QHBoxLayout(box);
        bl->addWidget(label(box, b.caption, b.text));
        auto* spin = new QDoubleSpinBox(box);
        spin->setObjectName(b.spin);
        spin->setRange(0, 1);
        spin->setSingleStep(0.001);
        spin->setDecimals(2);
        spin->setValue(0.6);
        spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
        bl->addWidget(spin);
        // Slots fill left to right, two to a row: slot 0 goes to (0, 0), slot 1 to (0, 1), slot 2
        // to (1, 0), slot 3 to (1, 1) and slot 4 to (2, 0).
        hb->addWidget(box, slot / 2, slot % 2);
        ++slot;
        // The size is tested before appending, so rows 0 to 3 of the table are kept. The fifth
        // spin box still exists but is hidden with its box and never reaches a request.
        if (m_reflectances.size() < 4)
            m_reflectances << spin;
        else
            box->hide(); // 450 nm: no such band on this camera
    }
    // Spans one row and two columns, so the bands also use the width below the start button.
    g3->addWidget(bands, 2, 1, 1, 2);
    v->addWidget(m_greyPanel);

    connect(regToggle, &QToolButton::clicked, this, &RegistrationPanels::slotOnImageRegistrationWidget);
    connect(regFolder, &QToolButton::clicked, this, &RegistrationPanels::slotOnImageRegistrationFolder);
    connect(regStart, &QToolButton::clicked, this, &RegistrationPanels::slotOnStartImageRegistration);
    connect(greyToggle, &QToolButton::clicked, this, &RegistrationPanels::slotOnHawkRadianceWidget);
    connect(greyFolder, &QToolButton::clicked, this, &RegistrationPanels::slotOnSetMatrixFolder);
    connect(greyStart, &QToolButton::clicked, this, &RegistrationPanels::slotOnHawkRadiance);
}

// Returns true when the caller must stop, after telling the operator why. With no busy check
// installed the panels count as idle, so the widget also works without an owning page.
bool RegistrationPanels::refuseWhenBusy()
{
    if (!m_busy || !m_busy())
        return false;
    MyMessageBox(QStringLiteral("系统提示"), QStringLiteral("批处理运算正在进行中，请稍后再试！"), 1, this).exec();
    return true;
}

void RegistrationPanels::slotOnImageRegistrationWidget()
{
    m_registrationPanel->setVisible(!m_registrationPanel->isVisible());
}

void RegistrationPanels::slotOnHawkRadianceWidget() { m_greyPanel->setVisible(!m_greyPanel->isVisible()); }

void RegistrationPanels::slotOnImageRegistrationFolder()
{
    if (refuseWhenBusy())
        return;
    // The dialog starts in the owner's input folder. Without an input source, inputFolder() is
    // empty and the start path is just "/".
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("配准图像组选择"),
                                                             inputFolder() + "/", QFileDialog::ShowDirsOnly);
    // Cancelling the dialog gives an empty string. Returning here leaves the folder, band list and
    // state of the previous scan untouched.
    if (folder.isEmpty()) {
        qDebug() << "slotOnImageRegistrationFolder" << folder;
        return;
    }
    scanRegistrationFolder(QDir::fromNativeSeparators(folder));
}

// Replaces the result of any earlier scan: path, combo box entries, file list and state change
// together. It makes no busy check of its own, so a direct caller has to do that. A state of -1
// means nothing usable was found and blocks slotOnStartImageRegistration; 0 lets it go on.
void RegistrationPanels::scanRegistrationFolder(const QString& folder)
{
    m_registrationFolder->setText(folder);
    m_referenceBand->clear();
    m_registrationFiles = getFolderFileList(folder);
    m_referenceBand->addItems(m_registrationFiles);
    if (m_registrationFiles.isEmpty()) {
        MyMessageBox(QStringLiteral("系统提示"), QStringLiteral("请确保待图像配准文件目录下文件存在！"), 1, this).exec();
        m_registrationState = -1;
    } else {
        m_registrationState = 0;
    }
}

// Returns file stems, without folder or extension, for entries whose group has all four band
// files. For a missing folder it shows a message and returns an empty list, which
// scanRegistrationFolder then treats like a folder without matches, so the operator sees a second
// message.
QStringList RegistrationPanels::getFolderFileList(const QString& folder)
{
    QStringList result;
    const QDir dir(folder);
    if (!dir.exists()) {
        MyMessageBox(QStringLiteral("提示"), QStringLiteral("文件夹：%1不存在！").arg(folder), 1).exec();
        return result;
    }
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Drives, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        // Splits at the last dot and then at the last underscore. For "a_1_555nm.tif" the stem is
        // "a_1_555nm", the extension ".tif" with its dot, and the group "a_1".
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        const QString stem = dot < 0 ? name : name.left(dot);
        const QString ext = dot < 0 ? name : name.mid(dot);
        const int us = stem.lastIndexOf(QLatin1Char('_'));
        const QString group = us < 0 ? stem : stem.left(us);
        if (!result.contains(group) && checkBandFiles(folder, group, ext))
            result << stem;
    }
    qDebug() << "getFolderFileList>>>" << result;
    return result;
}

// A group is complete only if all four bands exist with the same extension. Group "a" with ".tif"
// needs a_555nm.tif, a_660nm.tif, a_720nm.tif and a_840nm.tif; one missing file rejects it.
bool RegistrationPanels::checkBandFiles(const QString& folder, const QString& group, const QString& ext)
{
    // The four-argument arg() replaces all place markers in one pass, so a "%1" inside a folder or
    // group name is not expanded again. Chained arg() calls would lose that.
    for (const char* band : {"_555nm", "_660nm", "_720nm", "_840nm"})
        if (!QFile::exists(QStringLiteral("%1/%2%3%4").arg(folder, group, QLatin1String(band), ext)))
            return false;
    return true;
}

void RegistrationPanels::slotOnStartImageRegistration()
{
    if (refuseWhenBusy())
        return;
    if (m_registrationFolder->text().isEmpty()) {
        MyMessageBox(QStringLiteral("系统提示"), QStringLiteral("请确保待图像配准文件目录已经选取！"), 1, this).exec();
        return;
    }
    // Set by a scan that found no complete group. The path field is filled even then, so the
    // empty-text test above does not cover this case.
    if (m_registrationState == -1) {
        MyMessageBox(QStringLiteral("系统提示"), QStringLiteral("请确保待图像配准文件目录下文件存在！"), 1, this).exec();
        return;
    }
    // The list is read back from the combo box, so "channel_ref" is one of the entries in
    // "fileList".
    QStringList files;
    for (int i = 0; i < m_referenceBand->count(); ++i)
        files << m_referenceBand->itemText(i);
    QVariantMap task;
    task["file_path"] = m_registrationFolder->text();
    task["channel_ref"] = m_referenceBand->currentText();
    // Stored as a QList<int> inside the variant, so a receiver has to read it back as that same
    // type.
    task["channels"] = QVariant::fromValue(QList<int>{2, 3, 4});
    task["fileList"] = files;
    task["matche_thr"] = 10;
    task["matche_ransac_thr"] = 5;
    emit signalRunImageRegistration(task);
}

// Types 1 and 4 write the registration status, 2 and 3 the grey-board status; 1 and 2 also open
// the panel in case the operator had collapsed it. Type 0 writes the result line inside the
// registration panel without opening it. Other types change nothing.
void RegistrationPanels::setImageRegistrationResult(int type, const QString& text)
{
    qDebug() << "setImageRegistrationResult>>>" << text;
    switch (type) {
    case 0:
        m_registrationResult->setText(text);
        break;
    case 1:
        m_registrationStatus->setText(text);
        m_registrationPanel->show();
        break;
    case 2:
        m_greyStatus->setText(text);
        m_greyPanel->show();
        break;
    case 3:
        m_greyStatus->setText(text);
        break;
    case 4:
        m_registrationStatus->setText(text);
        break;
    default:
        break;
    }
}

// Gives four values from 0 to 1 in the order 555, 660, 720, 840 nm. Until the operator edits them,
// each is 0.6.
QList<double> RegistrationPanels::getReferenceReflectances() const
{
    QList<double> out;
    for (const QDoubleSpinBox* spin : m_reflectances)
        out << spin->value();
    return out;
}

void RegistrationPanels::slotOnSetMatrixFolder()
{
    if (refuseWhenBusy())
        return;
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("请选择灰板图像"),
                                                             inputFolder() + "/", QFileDialog::ShowDirsOnly);
    // A cancelled dialog keeps the path chosen before.
    if (!folder.isEmpty())
        m_greyFolder->setText(QDir::fromNativeSeparators(folder));
}

void RegistrationPanels::slotOnHawkRadiance()
{
    if (refuseWhenBusy())
        return;
    // Also stops when nothing is selected, since the index is then -1.
    if (m_recognition->currentIndex() != 0)
        return;
    QVariantMap request;
    request["dir"] = m_greyFolder->text();
    // An unset output source sends an empty string, so the key "out" is present in every request.
    request["out"] = m_outputFolder ? m_outputFolder() : QString();
    request["ref"] = QVariant::fromValue(getReferenceReflectances());
    emit signalRunRefCompute(request);
}
