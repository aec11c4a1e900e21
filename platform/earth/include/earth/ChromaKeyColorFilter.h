// A colour key: texels within a distance (in RGB, components 0..1) of a
// colour become transparent, so the layers below show through (distance 0
// keys the exact colour only).
#pragma once

#include <earth/ColorFilter.h>

#include <osg/Vec3f>

namespace osg {
class Uniform;
}

namespace earth {
namespace Util {

class EARTH_EXPORT ChromaKeyColorFilter : public ColorFilter
{
public:
    ChromaKeyColorFilter();

    void setColor(const osg::Vec3f& color);
    const osg::Vec3f& getColor() const { return _color; }
    void setDistance(float distance);
    float getDistance() const { return _distance; }

    std::string getEntryPointFunctionName() const override;
    void install(osg::StateSet* stateSet) const override;
    void uninstall(osg::StateSet* stateSet) const override;

protected:
    ~ChromaKeyColorFilter() override;

private:
    unsigned _id;
    osg::Vec3f _color{0, 0, 0};
    float _distance = 0.0f;
    osg::ref_ptr<osg::Uniform> _colorUniform, _distanceUniform;
};

} // namespace Util
} // namespace earth
