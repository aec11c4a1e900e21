// "地形透明" (key "607 p_CMD_TERRAINOPACITY"): a slider form in the tool bar
// sets the opacity of every image layer of the globe to its value / 100.
#pragma once

#include <engine/Gizmo.h>

#include <scenehub/CommandHandler.h>

#include <QWidget>

class QSlider;

namespace earth {
class Map;
}

class terrainOpacityTool : public QWidget
{
    Q_OBJECT
public:
    explicit terrainOpacityTool(QWidget* parent = nullptr);
    QSlider* terrainOpacitySlider;
};

class TerrainOpacity : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    TerrainOpacity();
    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override {}
    void createselfUI(QWidget* parent, QHBoxLayout* layout) override;
    void InitInstance() override {}
    void ExitInstance() override {}

    // Every image layer of `map` at value / 100; the number of layers set.
    static int applyOpacity(earth::Map* map, int value);

private slots:
    void slotTerrainOpacityAction(int value);

private:
    std::string m_key;
};
