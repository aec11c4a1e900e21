/*
 * Offers a fixed table of line colours, lets the user pick one and a width in a modal dialog, and
 * lays the choice over a loaded scene graph. An invalid colour stands for the file's own
 * throughout: it heads the table, is the fallback name, and makes the recolouring put the kept
 * colours back. The dialog only edits the look; nothing changes on the globe until that look is
 * applied to a node.
 */
#include "hostlinelook.h"

#include <osg/Geometry>
#include <osg/LineWidth>
#include <osg/NodeVisitor>
#include <osg/Point>
#include <osg/StateSet>

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>


const std::vector<NamedColour>& lineColours()
{
    static const std::vector<NamedColour> colours = {
        {QStringLiteral("按文件"), QColor()},
        {QStringLiteral("黄色"), QColor(255, 255, 0)},
        {QStringLiteral("红色"), QColor(255, 0, 0)},
        {QStringLiteral("绿色"), QColor(0, 255, 0)},
        {QStringLiteral("蓝色"), QColor(0, 0, 255)},
        {QStringLiteral("青色"), QColor(0, 255, 255)},
        {QStringLiteral("白色"), QColor(255, 255, 255)},
    };
    return colours;
}

// A colour outside the table gets the first entry's name, so the dialog then opens on that entry
// and accepting it stores the invalid colour.
QString colourName(const QColor& colour)
{
    for (const NamedColour& c : lineColours())
        if (c.colour == colour)
            return c.name;
    return lineColours().front().name;
}

bool askLineLook(QWidget* parent, const QString& name, LineLook& look)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("设置管线渲染方式"));
    auto* form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("管线"), new QLabel(name));
    auto* colour = new QComboBox;
    // Items go in by table order, since the accepted row number is used below as an index into the
    // same table.
    for (const NamedColour& c : lineColours())
        colour->addItem(c.name);
    colour->setCurrentText(colourName(look.colour));
    form->addRow(QStringLiteral("颜色"), colour);
    auto* width = new QSpinBox;
    width->setRange(1, 20);
    width->setSuffix(QStringLiteral(" 像素"));
    width->setValue(look.width);
    form->addRow(QStringLiteral("线宽"), width);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    colour->setFocus();
    // The look is written only past this point, which is what leaves it unchanged on cancel.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    look.colour = lineColours()[colour->currentIndex()].colour;
    look.width = width->value();
    return true;
}

namespace {

// Swaps each geometry's colours for one colour, keeping the file's own to
// go back to (in the geometry's user data).
class Recolour : public osg::NodeVisitor
{
public:
    explicit Recolour(const QColor& colour) : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN), m_colour(colour) {}

    void apply(osg::Geometry& g) override
    {
        // On a second recolouring the array in the user data is the file's own; the current colour
        // array may already hold a chosen colour and must not be saved over it.
        auto* own = dynamic_cast<osg::Vec4Array*>(g.getUserData());
        if (!own) {
            auto* read = dynamic_cast<osg::Vec4Array*>(g.getColorArray());
            if (!read)
                return;
            g.setUserData(new osg::Vec4Array(*read));
            own = static_cast<osg::Vec4Array*>(g.getUserData());
        }
        osg::ref_ptr<osg::Vec4Array> colours;
        if (m_colour.isValid()) {
            // Same element count as the original, so the binding taken over below still fits, be
            // it one colour overall or one per vertex.
            colours = new osg::Vec4Array(own->size());
            for (osg::Vec4& c : *colours)
                c.set(m_colour.redF(), m_colour.greenF(), m_colour.blueF(), 1.0f);
        } else {
            colours = new osg::Vec4Array(*own);
        }
        g.setColorArray(colours.get(), g.getColorArray()->getBinding());
    }

private:
    QColor m_colour;
};

} // namespace

void applyLineLook(osg::Node* line, const LineLook& look)
{
    if (!line)
        return;
    Recolour recolour(look.colour);
    // Colours are per-geometry arrays and need this walk; width and point size are state, so
    // setting them once on the top node is enough.
    line->accept(recolour);
    // over the widths the reader set on each placemark
    osg::StateSet* ss = line->getOrCreateStateSet();
    ss->setAttributeAndModes(new osg::LineWidth(float(look.width)),
                             osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
    // Points are drawn four pixels larger than the line, so width 2 gives points of 6 that stay
    // visible on it.
    ss->setAttributeAndModes(new osg::Point(float(look.width) + 4.0f),
                             osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
}
