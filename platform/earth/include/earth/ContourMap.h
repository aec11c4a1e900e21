// Colours the terrain by its height: every terrain fragment takes the
// colour a transfer function gives its height above the ellipsoid, mixed
// over the image layers by the opacity. A terrain effect: onInstall adds it
// to a terrain engine's shader, onUninstall takes it away again.
#pragma once

#include <earth/Config.h>
#include <earth/Export.h>

#include <osg/Referenced>
#include <osg/TransferFunction>
#include <osg/ref_ptr>

namespace osg {
class Texture1D;
class Uniform;
}

namespace earth {

class TerrainEngineNode;

namespace Util {

class EARTH_EXPORT ContourMap : public osg::Referenced
{
public:
    // "opacity" (0 to 1, default 1) may come from the options.
    explicit ContourMap(const ConfigOptions& options = ConfigOptions());

    // Colours by height in metres; the default runs from deep blue under
    // the sea through greens, yellow and browns to white at 5,000 m.
    void setTransferFunction(osg::TransferFunction1D* xfer);
    osg::TransferFunction1D* getTransferFunction() const { return _xfer.get(); }

    void setOpacity(float opacity);
    float getOpacity() const;

    void onInstall(TerrainEngineNode* engine);
    void onUninstall(TerrainEngineNode* engine);

protected:
    ~ContourMap() override;

private:
    void updateRamp();

    osg::ref_ptr<osg::TransferFunction1D> _xfer;
    osg::ref_ptr<osg::Texture1D> _texture;
    osg::ref_ptr<osg::Uniform> _opacity, _minimum, _range, _sampler;
};

} // namespace Util
} // namespace earth
