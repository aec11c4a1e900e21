// The writing tile source drivers (inside the library only).
#pragma once

namespace earth {

class TileSource;
class TileSourceOptions;

TileSource* createMBTilesSource(const TileSourceOptions& options);
TileSource* createTMSSource(const TileSourceOptions& options);

} // namespace earth
