// The station's modal message box, which every box of the station is. Each
// box writes a line to the station's log as it shows ("MyMessageBox shown",
// its title, text and type) and one when it closes ("MyMessageBox closed",
// the result and the title).
#pragma once

#include "framelesswindow.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QToolButton;
class QHBoxLayout;

class MyMessageBox : public QDialog
{
    Q_OBJECT
public:
    // type 0: "取消" and "确定"; 1: "确定"; 10: "返回"; other: all three.
    MyMessageBox(const QString& title, const QString& text, int type, QWidget* parent = nullptr);
    ~MyMessageBox() override;

    // 1 only for "确定".
    int exec() override;

    QString title() const;
    QString text() const;
    int type() const { return m_type; }

public slots:
    void slotOKClicked();
    void slotCancelClicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    int m_type;
    WindowDrag m_drag;
    QLabel* m_title;
    QLabel* m_text;
    QPushButton* m_cancel;
    QPushButton* m_return;
    QPushButton* m_ok;
    QToolButton* m_close;
    QHBoxLayout* m_buttonRow;
};
