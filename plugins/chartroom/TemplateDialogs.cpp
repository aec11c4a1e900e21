/*
 * Two windows that only record the user's choice in public members and then close; no template is
 * saved, opened or deleted here. The caller reads the members afterwards: the typed or picked
 * name, and the flag that says which button was used. Closing by another way leaves the flags
 * false, so the name counts only when a flag is set.
 */
#include "TemplateDialogs.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

CsaveMoudelDialog::CsaveMoudelDialog(QWidget* parent) : BaseDialog(parent)
{
    setObjectName("saveMoudelDialog");
    setWindowTitle(QStringLiteral("保存模板"));
    resize(398, 93);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("模板名称："), this), 0, 0);
    m_edit = new QLineEdit(this);
    grid->addWidget(m_edit, 0, 1);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setMaximumWidth(80);
    grid->addWidget(ok, 0, 2);
    m_titleBar->setTitleContent(QStringLiteral("保存模板"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();
    connect(ok, &QPushButton::clicked, this, &CsaveMoudelDialog::saveMoudel);
}

// Takes the text exactly as typed, even when empty; checking the name is left to whoever reads
// m_name.
void CsaveMoudelDialog::saveMoudel()
{
    m_name = m_edit->text();
    m_accepted = true;
    close();
}

CopenModel::CopenModel(const QStringList& names, const QStringList& thumbnails, QWidget* parent) : BaseDialog(parent)
{
    setObjectName("openModel");
    setWindowTitle(QStringLiteral("打开模板"));
    resize(534, 638);
    auto* grid = new QGridLayout(this);
    m_list = new QListWidget(this);
    m_list->setViewMode(QListView::IconMode);
    m_list->setMovement(QListView::Static);
    m_list->setIconSize(QSize(200, 200));
    m_list->setResizeMode(QListView::Adjust);
    // value(i) gives an empty string when thumbnails is shorter than names, so an entry without a
    // picture still appears under its name.
    for (int i = 0; i < names.size(); ++i)
        m_list->addItem(new QListWidgetItem(QIcon(thumbnails.value(i)), names[i]));
    grid->addWidget(m_list, 0, 0, 1, 4);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    auto* remove = new QPushButton(QStringLiteral("删除"), this);
    grid->addWidget(ok, 1, 1);
    grid->addWidget(cancel, 1, 2);
    grid->addWidget(remove, 1, 3);
    m_titleBar->setTitleContent(QStringLiteral("打开模板"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();
    connect(ok, &QPushButton::clicked, this, &CopenModel::openCurModel);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(remove, &QPushButton::clicked, this, &CopenModel::deleteModel);
}

// With no current entry the window stays open and nothing is recorded.
void CopenModel::openCurModel()
{
    if (!m_list->currentItem())
        return;
    m_chosenName = m_list->currentItem()->text();
    m_accepted = true;
    close();
}

// Sets m_delete and leaves m_accepted false, so the caller can tell deleting from opening although
// both fill m_chosenName.
void CopenModel::deleteModel()
{
    if (!m_list->currentItem())
        return;
    m_chosenName = m_list->currentItem()->text();
    m_delete = true;
    close();
}
