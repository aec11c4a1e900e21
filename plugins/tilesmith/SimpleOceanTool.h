// Ocean surface (dormant: the plug-in's Create() does not make it; an entry
// that wants it creates CSimpleOcean and registers it with the hub under
// "CSimpleOcean"). Each activation adds an ocean layer masked by an ocean
// raster, and one shaded water quad over 110-111 E, 34-35 N at 1500 m.
// Both are added when the hub hands back "addCSimpleOcean", so that they
// never change the scene during a frame; the removal text takes nothing
// away.
#pragma once

#include <engine/Gizmo.h>

#include <scenehub/CommandHandler.h>

#include <osg/MatrixTransform>
#include <osg/Texture2D>
#include <osg/Uniform>

namespace earth {
class MapNode;
}

// Adds 0.03 to its uniform each update traversal.
class updateShader : public osg::UniformCallback
{
public:
    void operator()(osg::Uniform* uniform, osg::NodeVisitor* visitor) override;

private:
    float m_time = 0.f;
};

class CSimpleOcean : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    CSimpleOcean();
    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;
    void InitInstance() override {}
    void ExitInstance() override {}
    void OnMessage(std::string text) override;
    // The same on a given map node.
    void apply(earth::MapNode* mapNode, const std::string& text) const;

    // The ocean layer's picture and the mask raster (settings).
    void setOceanTexture(const QString& path) { m_oceanTexture = path; }
    void setMaskRaster(const QString& path) { m_maskRaster = path; }

    // Adds the layer and the water quad to a map node; returns the quad's
    // transform (null without a map node).
    osg::MatrixTransform* build(earth::MapNode* mapNode) const;
    // A repeating, mipmapped 1024 x 1024 texture of the image at path (no
    // image when it cannot be read); null for an empty path.
    static osg::Texture2D* createTexture(const QString& path);

private:
    QString m_oceanTexture = QStringLiteral("data/water/water.jpg");
    QString m_maskRaster = QStringLiteral("data/ocean_mask.tif");
};
