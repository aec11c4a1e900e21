// The label dialog: text, group, size, colour and icon of a label. "确定"
// refuses an empty text and a text already stored in "labelpoints"; the
// label tool reads the members after exec() when `accepted` is set.
#pragma once

#include <framekit/BaseDialog.h>

#include <QSqlDatabase>
#include <QStringList>

#include <osg/Vec4f>

class QComboBox;
class QLineEdit;
class QListView;
class QPushButton;
class QStandardItemModel;

namespace sketchpad {

class createLabelDialog : public BaseDialog
{
    Q_OBJECT
public:
    explicit createLabelDialog(QWidget* parent = nullptr);

    osg::Vec4f colour{0, 0, 0, 255};
    QString name;
    QString group;
    QString iconPath;
    float size = 20.0f;
    bool accepted = false;
    QStringList iconPaths;

    QLineEdit* labelName = nullptr;
    QLineEdit* groupName = nullptr;
    QComboBox* labelSize = nullptr;
    QPushButton* bt_color = nullptr;
    QListView* lw_Icon = nullptr;
    QPushButton* bt_complete = nullptr;

public slots:
    void getColor();
    void slotOk();

private:
    QStandardItemModel* m_iconModel = nullptr;
};

} // namespace sketchpad
