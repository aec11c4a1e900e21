/*
 * Builds the label form by hand and checks the input before letting it out. The constructor lays
 * out the widgets, fills the icon list and sets the defaults; getColor and slotOk are wired to the
 * buttons. slotOk copies the widgets into the public members, and `accepted` turns true after its
 * checks have passed, so a caller must look at it before using the rest.
 */
#include "CreateLabelDialog.h"

#include "LabelNode.h"
#include "LabelStore.h"

#include <engine/IEngineContext.h>
#include <framekit/myMessageBox.h>

#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSqlError>
#include <QStandardItemModel>

namespace sketchpad {

createLabelDialog::createLabelDialog(QWidget* parent) : BaseDialog(parent)
{
    setObjectName("createLabelDialog");
    setWindowTitle(QStringLiteral("添加标注"));
    resize(555, 250);
    QPalette palette = this->palette();
    // All three colour groups are set so the buttons keep their colour when the window loses focus
    // or a button is disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Button, QColor(255, 0, 0, 255));
    setPalette(palette);
    setContextMenuPolicy(Qt::CustomContextMenu);
    auto* grid3 = new QGridLayout(this);
    grid3->setObjectName("gridLayout_3");
    auto* textBox = new QGroupBox(QStringLiteral("文本"), this);
    textBox->setObjectName("groupBox_2");
    auto* grid2 = new QGridLayout(textBox);
    grid2->setObjectName("gridLayout_2");
    grid2->addWidget(new QLabel(QStringLiteral("文  本："), textBox), 0, 0);
    labelName = new QLineEdit(textBox);
    labelName->setObjectName("labelName");
    grid2->addWidget(labelName, 0, 1);
    grid2->addWidget(new QLabel(QStringLiteral("工作组："), textBox), 1, 0);
    groupName = new QLineEdit(textBox);
    groupName->setObjectName("groupName");
    grid2->addWidget(groupName, 1, 1);
    grid2->addWidget(new QLabel(QStringLiteral("尺  寸："), textBox), 2, 0);
    labelSize = new QComboBox(textBox);
    labelSize->setObjectName("labelSize");
    labelSize->addItems({QStringLiteral("选择尺寸"), "16", "20", "24", "28", "32", "36", "40"});
    grid2->addWidget(labelSize, 2, 1);
    grid2->addWidget(new QLabel(QStringLiteral("颜  色："), textBox), 3, 0);
    bt_color = new QPushButton(QStringLiteral("选择颜色..."), textBox);
    bt_color->setObjectName("bt_color");
    grid2->addWidget(bt_color, 3, 1);
    grid3->addWidget(textBox, 0, 0);
    auto* iconBox = new QGroupBox(QStringLiteral("图标"), this);
    iconBox->setObjectName("groupBox");
    auto* grid = new QGridLayout(iconBox);
    grid->setObjectName("gridLayout");
    // A negative margin keeps the style's default, so just the top one is fixed, at 12 pixels.
    grid->setContentsMargins(-1, 12, -1, -1);
    lw_Icon = new QListView(iconBox);
    lw_Icon->setObjectName("lw_Icon");
    grid->addWidget(lw_Icon, 0, 0);
    grid3->addWidget(iconBox, 0, 1, 1, 2);
    grid3->addItem(new QSpacerItem(222, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 1);
    bt_complete = new QPushButton(QStringLiteral("确定"), this);
    bt_complete->setObjectName("bt_complete");
    // Return in the text field confirms as the button does.
    bt_complete->setDefault(true);
    grid3->addWidget(bt_complete, 1, 2);

    m_titleBar->setTitleContent(QStringLiteral("添加标注"), 10);
    m_titleBar->setButtonType(ButtonType(2));
    m_titleBar->setTitleWidth(width());
    updateLayout();

    connect(bt_color, &QPushButton::clicked, this, &createLabelDialog::getColor);
    connect(bt_complete, &QPushButton::clicked, this, &createLabelDialog::slotOk);
    // Index 2 is "20", the same as the initial `size`; index 0 holds the prompt.
    labelSize->setCurrentIndex(2);

    lw_Icon->setViewMode(QListView::IconMode);
    lw_Icon->setMovement(QListView::Static);
    lw_Icon->setIconSize(QSize(100, 100));
    lw_Icon->setGridSize(QSize(100, 100));
    lw_Icon->setResizeMode(QListView::Adjust);
    // Paths, captions and model rows share one order, because slotOk uses the selected row as
    // index into iconPaths. A new icon needs an entry in both lists, and the default has to stay
    // at index 3.
    iconPaths = QStringList{"icon/school.png", "icon/hospital.png", "icon/airport.png", "icon/mark.png"};
    const QStringList captions{QStringLiteral("学校"), QStringLiteral("医院"), QStringLiteral("机场"),
                               QStringLiteral("标注")};
    m_iconModel = new QStandardItemModel(this);
    for (int i = 0; i < iconPaths.size(); ++i)
        m_iconModel->appendRow(new QStandardItem(QIcon(labelIconFile(iconPaths[i])), captions[i]));
    lw_Icon->setModel(m_iconModel);
    iconPath = iconPaths[3];
    labelName->setFocus();
}

void createLabelDialog::getColor()
{
    QColorDialog dialog(Qt::black, this);
    dialog.setOption(QColorDialog::ShowAlphaChannel);
    dialog.exec();
    const QColor c = dialog.currentColor();
    // QColor gives 0 to 255, the scale that CreateLabel::PlaceLabel divides by 255.
    colour.set(c.red(), c.green(), c.blue(), c.alpha());
}

// A refused check returns with the dialog still open and `accepted` false, so the operator can
// correct the entry and press again.
void createLabelDialog::slotOk()
{
    auto box = [this](const QString& title, const QString& text) {
        myMessageBox::showMyMessageBox(this, title, text, MsgInformation, MsgButtonOk, true);
    };
    if (labelName->text().isEmpty()) {
        box("warning", QStringLiteral("请输入标签名称！"));
        return;
    }
    name = labelName->text();
    QSqlDatabase db = e3d::IEngineContext::Instance()->GetDatabase();
    if (!db.open()) {
        box("warning", QStringLiteral("数据库连接失败！"));
        return;
    }
    LabelStore store(db);
    const int count = store.countNamed(name);
    // Failure comes back as a negative count and has to be caught here, or it would slip past the
    // duplicate test below as a free name.
    if (count < 0) {
        // A failed count says why instead of leaving the dialog silent.
        box("warning", store.lastError());
        return;
    }
    if (count > 0) {
        box(QStringLiteral("重名提示"), QStringLiteral("该名称已存在，请重新命名"));
        return;
    }
    size = labelSize->currentText().toFloat();
    group = groupName->text();
    const QModelIndex current = lw_Icon->currentIndex();
    // Without a selection row 3, "icon/mark.png", is taken; the second argument to value covers a
    // row outside the list.
    iconPath = iconPaths.value(current.isValid() ? current.row() : 3, iconPaths[3]);
    // QDialog's close() ends exec() as a rejection, so this flag is what tells the caller that the
    // label was confirmed.
    accepted = true;
    close();
}

} // namespace sketchpad
