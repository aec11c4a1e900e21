// The special point dialog: the name and the attribute of a special point
// (new or edited), the attribute offered from the history file
// (AttriHistory.h). It stores nothing: OK ends with SignalOK(), after which
// the opener reads m_name and m_attri; Cancel and the title bar's close
// button end with SignalClose().
#pragma once

#include "AttriHistory.h"

#include <framekit/BaseWindow.h>

#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;
class Special_Point;

class CDrawPointDlg : public BaseWindow
{
    Q_OBJECT
public:
    explicit CDrawPointDlg(QWidget* parent);
    ~CDrawPointDlg() override;

    // Type 16 (special points) only: reads the history file, offers its
    // point attributes.
    void LoadAttriList(int type);
    // Type 16 only: title "编辑特殊点", the point's name and attribute.
    void SetEditNode(const Special_Point& point);

    QString m_name;   // set by OK
    QString m_attri;  // follows the attribute box
    attrihistory::Sections m_attris;

    QLineEdit* lineEditTitle = nullptr;
    QComboBox* combox_attri = nullptr;
    QPushButton* pushButtonOK = nullptr;
    QPushButton* pushButtonCancel = nullptr;

signals:
    void SignalClose();
    void SignalOK();

public slots:
    void SlotOK();
    void SlotClose();
    void SlotAttri(QString text);

protected:
    void closeEvent(QCloseEvent* event) override;
};
