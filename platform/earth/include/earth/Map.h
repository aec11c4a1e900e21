// The map: a profile (WGS84 geodetic quadtree for the globe) and an ordered
// list of layers. Changes are reported to map callbacks on the thread that
// made them; the map node queues them to its frame loop.
#pragma once

#include <earth/Export.h>
#include <earth/Layer.h>
#include <earth/Profile.h>

#include <osg/Referenced>
#include <osg/ref_ptr>

#include <mutex>
#include <string>
#include <vector>

namespace earth {

class Map;

class EARTH_EXPORT MapCallback : public osg::Referenced
{
public:
    virtual void onLayerAdded(Layer* /*layer*/, unsigned /*index*/) {}
    virtual void onLayerRemoved(Layer* /*layer*/, unsigned /*index*/) {}
    virtual void onLayerMoved(Layer* /*layer*/, unsigned /*oldIndex*/, unsigned /*newIndex*/) {}
};

class EARTH_EXPORT MapOptions
{
public:
    std::string& name() { return _name; }
    const std::string& name() const { return _name; }
    // "geocentric" (the globe) or "projected" (a flat map)
    std::string& coordSysType() { return _type; }
    const std::string& coordSysType() const { return _type; }
    // Profile name or spatial reference text. The terrain draws global-geodetic
    // only: any other profile is logged and replaced by it.
    std::string& profile() { return _profile; }
    const std::string& profile() const { return _profile; }

private:
    std::string _name, _type = "geocentric", _profile;
};

typedef std::vector<osg::ref_ptr<Layer>> LayerVector;

class EARTH_EXPORT Map : public osg::Referenced
{
public:
    Map();
    explicit Map(const MapOptions& options);

    const MapOptions& getMapOptions() const { return _options; }
    const std::string& getName() const { return _options.name(); }
    void setName(const std::string& name) { _options.name() = name; }
    const Profile* getProfile() const { return _profile.get(); }
    const SpatialReference* getSRS() const { return _profile->getSRS(); }
    bool isGeocentric() const { return _options.coordSysType() != "projected"; }

    // Layers are opened as they are added; a layer that fails to open stays
    // in the list (with its error status) and gives no data.
    void addLayer(Layer* layer);
    void insertLayer(Layer* layer, unsigned index);
    void removeLayer(Layer* layer);
    void moveLayer(Layer* layer, unsigned index);

    unsigned getNumLayers() const;
    Layer* getLayerAt(unsigned index) const;
    Layer* getLayerByName(const std::string& name) const;
    Layer* getLayerByUID(unsigned uid) const;
    // -1 when the layer is not in the map.
    int getIndexOfLayer(const Layer* layer) const;
    void getLayers(LayerVector& out) const;
    void getImageLayers(ImageLayerVector& out) const;
    void getElevationLayers(ElevationLayerVector& out) const;
    ImageLayer* getImageLayerByName(const std::string& name) const;
    ElevationLayer* getElevationLayerByName(const std::string& name) const;

    // Increments with every change of the layer list.
    unsigned getDataModelRevision() const;

    void addMapCallback(MapCallback* cb);
    void removeMapCallback(MapCallback* cb);

protected:
    ~Map() override = default;

private:
    std::vector<osg::ref_ptr<MapCallback>> callbacks() const;

    MapOptions _options;
    osg::ref_ptr<const Profile> _profile;
    mutable std::mutex _mutex;
    LayerVector _layers;
    unsigned _revision = 0;
    std::vector<osg::ref_ptr<MapCallback>> _callbacks;
};

} // namespace earth
