/*
 * Collects a coordinate triple in three line edits, either typed or filled from an XML file. A
 * file passes through loadFile, readSrsOriginFile and parseSrsOrigin, and its texts reach the
 * edits only when all three parts are numbers. The public doubles are written from the edits when
 * OK is pressed, so loading a file alone does not change them.
 */
#include "ImportReferCordDialog.h"

#include <framekit/FramekitServices.h>
#include <framekit/myMessageBox.h>

#include <QDoubleValidator>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QXmlStreamReader>

namespace flythrough {

// Stops at the first part that is not a number, so xyz may be partly written when the result is
// false. Blanks around a part are allowed: "1, 2,3" passes, while "1,2," has three parts but fails
// on the empty last one.
bool parseSrsOrigin(const QString& text, double xyz[3], QString* why)
{
    const QStringList parts = text.split(',');
    bool ok = parts.size() == 3;
    for (int i = 0; ok && i < 3; ++i)
        xyz[i] = parts[i].trimmed().toDouble(&ok);
    if (!ok && why)
        *why = QStringLiteral("坐标文件的SRSOrigin应为以“,”分隔的三个数：%1").arg(text);
    return ok;
}

// The first SRSOrigin element decides: if its text is refused, no later one is tried. The numbers
// serve only as a check; the fields receive the trimmed text, so the digits appear as the file has
// them.
bool readSrsOriginFile(const QByteArray& bytes, QString fields[3], QString* why)
{
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("SRSOrigin")) {
            const QString text = xml.readElementText();
            double xyz[3];
            if (!parseSrsOrigin(text, xyz, why))
                return false;
            const QStringList parts = text.split(',');
            for (int i = 0; i < 3; ++i)
                fields[i] = parts[i].trimmed();
            return true;
        }
    }
    if (why)
        *why = xml.hasError() ? xml.errorString() : QStringLiteral("打开的是错误文件,请重新打开文件！");
    return false;
}

ImportReferCordDialog::ImportReferCordDialog(QWidget* parent) : QDialog(parent)
{
    m_ok = new QPushButton(tr("确定"), this);
    m_cancel = new QPushButton(tr("取消"), this);
    m_open = new QPushButton(tr("打开坐标文件"), this);
    m_xEdit = new QLineEdit(tr("420000"), this);
    m_yEdit = new QLineEdit(tr("2880000"), this);
    m_zEdit = new QLineEdit(tr("0"), this);
    auto* grid = new QGridLayout();
    const char* labels[] = {"X：", "Y：", "Z："};
    QLineEdit* edits[] = {m_xEdit, m_yEdit, m_zEdit};
    for (int i = 0; i < 3; ++i) {
        // The validator restrains typing, not setText(), so file values rely on the check made in
        // parseSrsOrigin.
        edits[i]->setValidator(new QDoubleValidator(this));
        grid->addWidget(new QLabel(tr(labels[i]), this), i, 0, 1, 1, Qt::AlignRight);
        grid->addWidget(edits[i], i, 1, 1, 3, Qt::AlignRight);
    }
    grid->addWidget(m_open, 3, 3, 1, 2, Qt::AlignRight);
    auto* row = new QHBoxLayout();
    row->addWidget(m_ok);
    row->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(row);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::close);
    connect(m_ok, &QPushButton::clicked, this, &ImportReferCordDialog::useCondition);
    connect(m_open, &QPushButton::clicked, this, &ImportReferCordDialog::openXML);
}

void ImportReferCordDialog::useCondition()
{
    m_x = m_xEdit->text().toDouble();
    m_y = m_yEdit->text().toDouble();
    m_z = m_zEdit->text().toDouble();
    accept();
}

bool ImportReferCordDialog::loadFile(const QString& path)
{
    QFile file(path);
    // An empty path is treated like a file that cannot be opened and gives the same message.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        myMessageBox::showMyMessageBox(this, QStringLiteral("打开文件"), QStringLiteral("打开失败，文件可能被占用！"),
                                       MsgInformation, MsgButtonOk, true);
        return false;
    }
    QString fields[3], why;
    if (!readSrsOriginFile(file.readAll(), fields, &why)) {
        myMessageBox::showMyMessageBox(this, QStringLiteral("读取数据"), why, MsgInformation, MsgButtonOk, true);
        return false;
    }
    // Reached only after the whole text was accepted, so a refused file leaves the three edits
    // untouched.
    m_xEdit->setText(fields[0]);
    m_yEdit->setText(fields[1]);
    m_zEdit->setText(fields[2]);
    return true;
}

void ImportReferCordDialog::openXML()
{
    loadFile(framekit::getOpenFileName(nullptr, QStringLiteral("打开坐标文件"), QString(),
                                       QStringLiteral("XML File(*.xml)")));
}

} // namespace flythrough
