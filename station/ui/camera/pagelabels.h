// The caption labels of the camera and settings pages: right-aligned,
// vertically centred, in the page's text style.
#pragma once

class QLabel;
class QString;
class QWidget;

QLabel* captionLabel(QWidget* parent, const char* objectName, const QString& text, const char* styleSheet);
