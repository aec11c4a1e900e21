// The 30-pixel title bar of Framekit's frameless windows: icon, title and
// minimise, restore, maximise and close buttons; dragging it moves the
// window. It decides nothing: it toggles its own maximise/restore pair and
// emits; the window's slots act. titleBar serves BaseDialog and BaseWindow;
// mianwindowTitleBar is the variant for a host's main window (it drags the
// parent's parent and has its own look and rolling counter).
#pragma once

#include <framekit/FramekitExport.h>

#include <QColor>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;

enum ButtonType {
    TitleMinClose = 0,     // minimise, close
    TitleMinMaxClose = 1,  // minimise, maximise (restore while maximised), close
    TitleCloseOnly = 2     // close
};

class FRAMEKIT_EXPORT titleBar : public QWidget
{
    Q_OBJECT
public:
    // The parent is the window the title bar serves.
    explicit titleBar(QWidget* parent);
    ~titleBar() override;

    void setBackgroundColor(QColor color, bool isTransparent);
    // The icon at exactly `size` (aspect ratio ignored).
    void setTitleIcon(QString path, QSize size);
    // Shows the text followed by two blanks at that point size and keeps it.
    void setTitleContent(QString text, int pointSize);
    void setTitleWidth(int width);
    // Hides the buttons the set does not show; never shows one.
    void setButtonType(ButtonType type);
    // Rolls the title every 200 ms (each call adds one more step per tick).
    void setTitleRoll();
    void setWindowBorderWidth(int width);
    void saveRestoreInfo(QPoint pos, QSize size);
    void getRestoreInfo(QPoint& pos, QSize& size);
    void setSupportStretch(bool on);

    QString titleContent() const { return m_titleText; }

signals:
    void signalButtonMinClicked();
    void signalButtonMaxClicked();
    void signalButtonRestoreClicked();
    void signalButtonCloseClicked();

protected:
    enum class Look { Frame, MainWindow };
    titleBar(QWidget* parent, Look look);

private slots:
    void onButtonMinClicked();
    void onButtonMaxClicked();
    void onButtonRestoreClicked();
    void onButtonCloseClicked();
    void onRollTitle();

private:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    void initControl();
    void initConnections();
    void loadStyleSheet();
    QWidget* dragTarget() const;
    bool maximised() const;

    QLabel* m_icon;
    QLabel* m_title;
    QPushButton* m_buttonMin;
    QPushButton* m_buttonMax;
    QPushButton* m_buttonRestore;
    QPushButton* m_buttonClose;
    QColor m_background = QColor(11, 34, 57, 200);
    QPoint m_restorePos = QPoint(0, 0);
    QSize m_restoreSize = QSize(-1, -1);
    bool m_pressed = false;
    QPoint m_dragStart = QPoint(0, 0);
    QTimer m_rollTimer;
    QString m_titleText;
    ButtonType m_buttonType = TitleMinMaxClose;
    int m_borderWidth = 0;
    bool m_transparent = false;
    Look m_look;
};

class FRAMEKIT_EXPORT mianwindowTitleBar : public titleBar
{
    Q_OBJECT
public:
    explicit mianwindowTitleBar(QWidget* parent);
    ~mianwindowTitleBar() override;
};
