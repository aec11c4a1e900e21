// The frameless base of the platform's non-dialog tool windows: as
// BaseDialog, on a QWidget, with corners rounded by 3 pixels and a deep blue
// title bar colour. The title bar's close button hides the window.
#pragma once

#include <framekit/FramekitExport.h>
#include <framekit/titleBar.h>

#include <QWidget>

class FRAMEKIT_EXPORT BaseWindow : public QWidget
{
    Q_OBJECT
public:
    explicit BaseWindow(QWidget* parent = nullptr);
    ~BaseWindow() override;

    // Makes room for the title bar: 30 pixels more height and top margin.
    // Does nothing on a window without a layout.
    void updateLayout();

    titleBar* m_titleBar;

private:
    void initTitleBar();
    void loadStyleSheet();
    void paintEvent(QPaintEvent* event) override;

private slots:
    void onButtonMinClicked();
    void onButtonMaxClicked();
    void onButtonRestoreClicked();
    void onButtonCloseClicked();
};
