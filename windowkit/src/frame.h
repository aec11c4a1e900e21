// What BaseDialog and BaseWindow share: the frame's set-up, look, painting,
// title bar room and maximise/restore.
#pragma once

#include <QColor>
#include <QString>

class QWidget;
class titleBar;

namespace framekit {

struct FrameLook
{
    QColor titleColour;   // painted only when the title bar is not transparent
    qreal cornerRadius;   // of the painted background
    bool scrollBarRule;   // whether the style sheet holds the scroll bar rule
};

// Framekit's style sheet for controls.
QString frameStyleSheet(bool scrollBarRule);
// Flags, translucency, opacity and style sheet of a frame.
void setUpFrame(QWidget* frame, const FrameLook& look);
// The frame's title bar, configured and placed at (0, 0).
titleBar* makeTitleBar(QWidget* frame, const FrameLook& look);
void paintFrame(QWidget* frame, const FrameLook& look);
void addTitleBarRoom(QWidget* frame);
void maximise(QWidget* frame, titleBar* bar);
void restore(QWidget* frame, titleBar* bar);

} // namespace framekit
