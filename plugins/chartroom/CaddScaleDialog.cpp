/*
 * Offers four bar styles with length, unit and label settings, and copies them into the result
 * members on OK. Changing the unit also rewrites the label on the way.
 */
#include "CaddScaleDialog.h"

CaddScaleDialog::CaddScaleDialog(QWidget* parent) : BaseDialog(parent)
{
    setupUi(this);
    m_titleBar->setTitleContent(QStringLiteral("添加比例尺"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();
    m_isOk = false;
    connect(bt_ok, &QPushButton::clicked, this, &CaddScaleDialog::addScaleToMap);
    connect(bt_cancel, &QPushButton::clicked, this, &CaddScaleDialog::closeDia);
    // Qt 5 has two currentIndexChanged signals, so QOverload picks the one with an int. The
    // connection precedes addItems, whose first entry already triggers the slot.
    connect(cb_kdDanwei, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CaddScaleDialog::biaozhuChange);
    bt_ok->setDefault(true);

    listView->setViewMode(QListView::IconMode);
    listView->setMovement(QListView::Static);
    listView->setIconSize(QSize(320, 80));
    listView->setGridSize(QSize(320, 80));
    listView->setResizeMode(QListView::Adjust);
    // Picture numbers start at 1 but rows at 0: item(4, ...) loads scale4.png and stands in row 3.
    const auto item = [](int n, const QString& text) {
        return new QStandardItem(QIcon(QStringLiteral(":/Chartroom/images/scale%1.png").arg(n)), text);
    };
    m_item1 = item(1, QStringLiteral("比例线1"));
    m_item2 = item(2, QStringLiteral("比例线2"));
    m_item3 = item(3, QStringLiteral("比例线3"));
    m_item4 = item(4, QStringLiteral("黑白相间比例尺1"));
    m_model = new QStandardItemModel(this);
    for (QStandardItem* i : {m_item1, m_item2, m_item3, m_item4})
        m_model->appendRow(i);
    listView->setModel(m_model);

    sb_zcount->setValue(4);
    sb_fcount->setValue(4);
    sb_length->setValue(200);
    le_bz->setText(QStringLiteral("米"));
    cb_kdDanwei->addItems({QStringLiteral("米"), QStringLiteral("千米")});
    cb_bzWeizhi->addItems({QStringLiteral("刻度条上方"), QStringLiteral("刻度条下方")});
}

void CaddScaleDialog::biaozhuChange(int)
{
    // The label follows the unit, so text typed into it is replaced at each unit change; an own
    // label has to be entered after choosing the unit.
    le_bz->setText(cb_kdDanwei->currentText());
}

void CaddScaleDialog::addScaleToMap()
{
    const int row = listView->currentIndex().row();
    // No selection gives row -1, which counts as the first style, 0.
    m_style = row < 0 ? 0 : row;
    m_unit = cb_kdDanwei->currentText();
    m_position = cb_bzWeizhi->currentText();
    m_label = le_bz->text();
    m_length = sb_length->value();
    m_isOk = true;
    close();
}

void CaddScaleDialog::closeDia()
{
    // Cancel gives the caller the same answer as closing by the title bar.
    m_isOk = false;
    close();
}
