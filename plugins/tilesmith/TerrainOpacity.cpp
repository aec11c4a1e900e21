/*
 * Puts a small slider form into a tool bar layout and turns each slider change into an opacity for
 * the globe's image layers. createselfUI() builds the form and connects the slider; the slot then
 * finds the map through the global viewer and passes it to applyOpacity(), which does the work
 * without needing any user interface.
 */
#include "TerrainOpacity.h"

#include <globe/CXViewer.h>

#include <earth/Layer.h>
#include <earth/Map.h>
#include <earth/MapNode.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

terrainOpacityTool::terrainOpacityTool(QWidget* parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName("terrainOpacityTool");
    resize(94, 64);
    setMinimumSize(80, 64);
    setMaximumSize(1000, 64);
    auto* holder = new QWidget(this);
    holder->setObjectName("layoutWidget");
    holder->setGeometry(10, 10, 71, 51);
    auto* box = new QVBoxLayout(holder);
    box->setObjectName("verticalLayout");
    box->setSpacing(6);
    box->setContentsMargins(0, 0, 0, 0);
    terrainOpacitySlider = new QSlider(Qt::Horizontal, holder);
    terrainOpacitySlider->setObjectName("terrainOpacitySlider");
    terrainOpacitySlider->setMaximum(100);
    terrainOpacitySlider->setSingleStep(5);
    // Set before createselfUI() connects the slider, so building the form changes no layer.
    terrainOpacitySlider->setValue(100);
    box->addWidget(terrainOpacitySlider);
    auto* label = new QLabel(QStringLiteral(" 地形透明度"), holder);
    label->setObjectName("label");
    label->setStyleSheet("color: rgb(10, 231, 252);");
    box->addWidget(label);
    setWindowTitle("terrainOpacityTool");
}

TerrainOpacity::TerrainOpacity() : Gizmo("607 p_CMD_TERRAINOPACITY"), m_key("607 p_CMD_TERRAINOPACITY")
{
    name = "地形透明";
    toolTip = name;
    commandType = "工具";
    icon = QIcon(":/Tilesmith/images/height.png");
}

void TerrainOpacity::Active()
{
    setStatbarTip(QStringLiteral("地形透明:地形透明处理。"));
}

void TerrainOpacity::createselfUI(QWidget*, QHBoxLayout* layout)
{
    auto* form = new terrainOpacityTool;
    form->setWindowFlags(Qt::FramelessWindowHint);
    // Adding the form to the layout also gives it a parent widget, which then owns it.
    layout->addWidget(form);
    connect(form->terrainOpacitySlider, &QSlider::valueChanged, this, &TerrainOpacity::slotTerrainOpacityAction);
}

int TerrainOpacity::applyOpacity(earth::Map* map, int value)
{
    if (!map)
        return 0;
    int set = 0;
    const unsigned count = map->getNumLayers();
    for (unsigned i = 0; i < count; ++i) {
        // The cast yields null for layers of other kinds, which are skipped and not counted.
        osg::ref_ptr<earth::ImageLayer> layer = dynamic_cast<earth::ImageLayer*>(map->getLayerAt(i));
        if (layer) {
            // Dividing by 100.0 keeps the fraction: a slider value of 35 becomes 0.35, where
            // whole-number division would give 0 for everything below 100.
            layer->setOpacity(static_cast<float>(value / 100.0));
            ++set;
        }
    }
    return set;
}

void TerrainOpacity::slotTerrainOpacityAction(int value)
{
    // The host draws its frames on this thread: no frame is under way.
    if (g_pCXviewer && g_pCXviewer->getMapNode())
        applyOpacity(g_pCXviewer->getMapNode()->getMap(), value);
}
