// How a pipeline's or station's line file is drawn on the globe: the colour
// of its lines (the file's own, or one chosen) and their width in pixels.
// The station window's "设置管线渲染方式" asks for it (askLineLook); the scene
// lays it over the line read from the file (applyLineLook) and keeps it for
// the line's next showing.
// Threads: the GUI thread.
#pragma once

#include <QColor>
#include <QString>

#include <vector>

class QWidget;
namespace osg {
class Node;
}

struct LineLook
{
    QColor colour;  // invalid: the colours the file gives
    int width = 2;  // pixels
};

// The colours offered, by name; the first, "按文件", is the file's own.
struct NamedColour
{
    QString name;
    QColor colour;
};
const std::vector<NamedColour>& lineColours();
// The name of an offered colour ("按文件" for any other).
QString colourName(const QColor& colour);

// The dialog "设置管线渲染方式" for the line of `name`, starting at `look`;
// false when the user cancels (look unchanged).
bool askLineLook(QWidget* parent, const QString& name, LineLook& look);

// Draws the line node's lines and points in the look's colour (the
// colours read from the file again when it has none) and width.
void applyLineLook(osg::Node* line, const LineLook& look);
