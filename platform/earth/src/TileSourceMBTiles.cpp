// The "mbtiles" driver: an SQLite tile store (rows of the "tiles" table
// count from the south). Reads decode tiles outside the lock; writes are
// serialised through one connection and committed in batches, so a store
// holds whole batches whatever happens to the process.
#include <earth/FileUtils.h>
#include <earth/TileSource.h>

#include <osg/Image>
#include <osg/Notify>
#include <osg/Shape>

#include <sqlite3.h>

#include <fstream>
#include <vector>

#include "GdalSupport.h"
#include "TileCodec.h"
#include "TileDrivers.h"

namespace earth {

using namespace tiles;

namespace {

// Opens one SQLite connection for an MBTiles file and passes encoded tiles between it and the base
// class. initialize() must succeed first: it opens the file, creates or checks the tables, and
// prepares the statements that readTile() and writeTile() reuse. Those two share the connection,
// the statements and the batch state under _mutex. writeTile() opens a transaction with the first
// tile of a batch and commit() ends it at kBatch tiles; the destructor commits the remainder and
// refreshes the zoom metadata. After a failed write, _failed stops further writing.
const unsigned kBatch = 256; // tiles per transaction

class MBTilesTileSource : public EncodedTileSource
{
public:
    explicit MBTilesTileSource(const TileSourceOptions& o) : EncodedTileSource(o) {}

    // Order matters here: the connection is opened, then the tables are made if writing, and only
    // then is the SELECT prepared, because preparing it needs the tiles table to exist.
    Status initialize(const osgDB::Options*) override
    {
        gdal::registerAll();
        _path = toUnixPath(_options.url());
        if (_path.empty())
            return Status(Status::ConfigurationError, "no MBTiles file named");
        // Checked before SQLite is involved, so that a missing file without MODE_CREATE gets a
        // plain "not found" message.
        const bool exists = static_cast<bool>(std::ifstream(_path.c_str()));
        if (!exists && !(_mode & MODE_CREATE))
            return Status(Status::ResourceUnavailable, "MBTiles file not found: \"" + _path + "\"");
        // FULLMUTEX puts the connection in SQLite's serialized mode. _mutex is still needed on top
        // of it, because bind, step and column calls on one statement have to stay together as a
        // unit.
        int flags = SQLITE_OPEN_FULLMUTEX;
        flags |= isWritable() ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
        if (isWritable() && (_mode & MODE_CREATE))
            flags |= SQLITE_OPEN_CREATE;
        // Even a failed open normally yields a handle, which sqliteError() reads for the message
        // and the destructor closes. The handle is null only when SQLite could not allocate it.
        if (sqlite3_open_v2(_path.c_str(), &_db, flags, nullptr) != SQLITE_OK)
            return Status(Status::ResourceUnavailable, "cannot open MBTiles \"" + _path + "\": " + sqliteError());
        if (isWritable()) {
            const Status s = prepareForWriting();
            if (s.isError())
                return s;
        }
        // Opening does not yet read the file's content, so this prepare is also the test that the
        // file is a database with a tiles table of the expected columns.
        if (sqlite3_prepare_v2(_db, "SELECT tile_data FROM tiles WHERE zoom_level=?1 AND tile_column=?2 AND tile_row=?3",
                               -1, &_select, nullptr) != SQLITE_OK)
            return Status(Status::ResourceUnavailable, (sqlite3_errcode(_db) == SQLITE_CORRUPT
                                                            ? "MBTiles store \"" + _path + "\" is damaged: "
                                                            : "not an MBTiles store: \"" + _path + "\": ") +
                                                           sqliteError());
        // A writable store has its profile, levels and tile size from prepareForWriting(), so
        // readLayout() runs only for read-only use. That also lets a new store open without tiles,
        // which readLayout() would refuse.
        return isWritable() ? Status() : readLayout();
    }

protected:
    ~MBTilesTileSource() override
    {
        // Nothing is written on closing if opening failed, the store is read-only or a write has
        // failed.
        if (_db && isWritable() && _status.isOK() && !_failed) {
            std::lock_guard<std::mutex> lock(_mutex);
            // Stores the last, partly filled batch: of 600 tiles, writeTile() has committed 512 in
            // two batches and the other 88 are committed here.
            commit();
            updateZoomRange();
        }
        // Statements go before the connection, since sqlite3_close() refuses to close while any
        // are left. Null pointers are harmless to these three calls, so a half-opened source can
        // be destroyed too.
        sqlite3_finalize(_insert);
        sqlite3_finalize(_select);
        sqlite3_close(_db);
    }

private:
    std::string sqliteError() const { return _db ? sqlite3_errmsg(_db) : "out of memory"; }

    bool exec(const char* sql)
    {
        return sqlite3_exec(_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    // Returns an empty string alike for a missing metadata table, a missing name and a NULL value;
    // callers treat empty as "not stated" and fall back to a default.
    std::string metadata(const char* name)
    {
        std::string value;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(_db, "SELECT value FROM metadata WHERE name=?1", -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
            // The text belongs to the statement, so it is copied into value before the finalize
            // below.
            if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
                value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        }
        sqlite3_finalize(st);
        return value;
    }

    // Replaces by DELETE and INSERT because the metadata table made here has no unique index on
    // name; a plain INSERT would leave two rows for one name when a store is opened for writing
    // again.
    void setMetadata(const char* name, const std::string& value)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(_db, "DELETE FROM metadata WHERE name=?1", -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
            sqlite3_step(st);
        }
        sqlite3_finalize(st);
        // st can be reused because the first statement was finalized, and a failed prepare sets it
        // to null, which finalize accepts.
        if (sqlite3_prepare_v2(_db, "INSERT INTO metadata (name, value) VALUES (?1, ?2)", -1, &st, nullptr) ==
            SQLITE_OK) {
            sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 2, value.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
        }
        sqlite3_finalize(st);
    }

    // Profile, levels, tile size and bounds of a store being read.
    Status readLayout()
    {
        // A profile in the options wins over the stored one. Without either, or with any stored
        // name other than "global-geodetic", the tiles are taken as spherical mercator.
        const std::string profileName = metadata("profile");
        _profile = profileFromOptions();
        if (!_profile)
            _profile = Profile::create(profileName == "global-geodetic" ? "global-geodetic" : "spherical-mercator");

        int minZoom = -1, maxZoom = -1;
        sqlite3_stmt* st = nullptr;
        // An aggregate without GROUP BY gives one row even for an empty table, with NULLs in it.
        // So no row at all means a read error, while a NULL leaves minZoom at -1 and is reported
        // as a store without tiles.
        int rc = sqlite3_prepare_v2(_db, "SELECT MIN(zoom_level), MAX(zoom_level) FROM tiles", -1, &st, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(st);
        if (rc == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL) {
            minZoom = sqlite3_column_int(st, 0);
            maxZoom = sqlite3_column_int(st, 1);
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_ROW)
            return Status(Status::ResourceUnavailable, "MBTiles store \"" + _path + "\" is damaged: " + sqliteError());
        if (minZoom < 0)
            return Status(Status::ResourceUnavailable, "MBTiles store has no tiles: \"" + _path + "\"");
        _minLevel = static_cast<unsigned>(minZoom);
        _maxLevel = static_cast<unsigned>(maxZoom);

        // the tiles' size, from one of them
        if (sqlite3_prepare_v2(_db, "SELECT tile_data FROM tiles LIMIT 1", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            // The blob is owned by the statement, so the dataset lives in this inner scope and is
            // gone before the finalize. If the tile cannot be opened, _tileSize keeps its earlier
            // value.
            MemDataset tile(sqlite3_column_blob(st, 0), static_cast<size_t>(sqlite3_column_bytes(st, 0)));
            if (tile.ds)
                _tileSize = static_cast<unsigned>(GDALGetRasterXSize(tile.ds));
        }
        sqlite3_finalize(st);

        // "bounds" is west,south,east,north in degrees
        _dataExtent = _profile->getExtent();
        std::vector<double> b;
        // Absent or malformed bounds, or a count other than four, leave the extent at the whole
        // profile.
        if (parseNumbers(metadata("bounds"), ',', b) && b.size() == 4) {
            // Mercator cannot represent the poles, so latitudes are clamped before the transform:
            // "-180,-90,180,90" becomes -85.0511 to 85.0511 in latitude.
            const bool mercator = _profile->getSRS()->isMercator();
            GeoExtent geo(SpatialReference::get("wgs84"), b[0], mercator ? std::max(b[1], -85.0511) : b[1], b[2],
                          mercator ? std::min(b[3], 85.0511) : b[3]);
            GeoExtent e = geo.transform(_profile->getSRS());
            if (e.isValid())
                _dataExtent = e;
        }
        _dataExtents.assign(1, DataExtent(_dataExtent, _minLevel, _maxLevel));
        return Status();
    }

    // Tables, profile, format and metadata of a store being written.
    Status prepareForWriting()
    {
        // Asks SQLite for fewer disk syncs than its FULL setting. The result is not checked, as
        // writing works without it.
        exec("PRAGMA synchronous=NORMAL");
        // IF NOT EXISTS lets an existing store be extended. The unique index is what makes INSERT
        // OR REPLACE overwrite a tile at the same level, column and row instead of adding a second
        // one.
        if (!exec("CREATE TABLE IF NOT EXISTS metadata (name TEXT, value TEXT)") ||
            !exec("CREATE TABLE IF NOT EXISTS tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, "
                  "tile_data BLOB)") ||
            !exec("CREATE UNIQUE INDEX IF NOT EXISTS tile_index ON tiles (zoom_level, tile_column, tile_row)"))
            return Status(Status::ResourceUnavailable, "cannot write MBTiles \"" + _path + "\": " + sqliteError());

        // The profile comes from the options, then from the store's own metadata, then defaults to
        // spherical mercator, so reopening a geodetic store without options keeps its tiling.
        _profile = profileFromOptions();
        if (!_profile) {
            const std::string stored = metadata("profile");
            _profile = Profile::create(stored == "global-geodetic" ? "global-geodetic" : "spherical-mercator");
        }
        const std::string formatText = _options.getConfig().value("format");
        // The format follows the same precedence: the option, then the stored format, then png.
        _format = TileFormat::fromOption(formatText.empty() ? (metadata("format").empty() ? "png" : metadata("format"))
                                                            : formatText);
        if (!_format.valid())
            return Status(Status::ConfigurationError, "unsupported tile format \"" + formatText + "\"");
        _tileSize = _options.getConfig().value<unsigned>("tile_size", 256);
        if (_tileSize == 0 || _tileSize > 4096)
            return Status(Status::ConfigurationError, "bad tile size");

        // levels and bounds from the data extents the caller gave
        _dataExtent = _profile->getExtent();
        // readTile() refuses levels outside this range, so it is kept wide; the levels the caller
        // announced only go into the metadata below.
        _minLevel = 0;
        _maxLevel = 23;
        GeoExtent bounds;
        // Start values that mean "none given": ~0u for the minimum, 0 for the maximum. Extents
        // with levels 3 to 9 and 5 to 12 give 3 and 12. Data with level 0 alone writes no maxzoom
        // here; updateZoomRange() adds it on closing.
        unsigned minZoom = ~0u, maxZoom = 0;
        for (const DataExtent& e : _dataExtents) {
            GeoExtent geo = e.transform(SpatialReference::get("wgs84"));
            // bounds starts out invalid, so the first usable extent replaces it and later ones
            // enlarge it. Extents that cannot be expressed in degrees are passed over.
            if (geo.isValid() && bounds.isValid())
                bounds.expandToInclude(geo);
            else if (geo.isValid())
                bounds = geo;
            if (e.minLevel().isSet())
                minZoom = std::min(minZoom, e.minLevel().get());
            if (e.maxLevel().isSet())
                maxZoom = std::max(maxZoom, e.maxLevel().get());
        }
        // "/data/world.mbtiles" gives "world". Without a slash, npos + 1 wraps to 0 and the whole
        // path is used; without a dot, the whole file name stays.
        const std::string name = _path.substr(_path.find_last_of('/') + 1);
        setMetadata("name", name.substr(0, name.find_last_of('.')));
        setMetadata("type", "baselayer");
        setMetadata("version", "1.1");
        setMetadata("description", "");
        setMetadata("format", _format.extension);
        osg::ref_ptr<const Profile> geodetic = Profile::create("global-geodetic");
        setMetadata("profile", _profile->isEquivalentTo(geodetic.get()) ? "global-geodetic" : "spherical-mercator");
        if (bounds.isValid())
            setMetadata("bounds", formatNumber(bounds.west()) + "," + formatNumber(bounds.south()) + "," +
                                      formatNumber(bounds.east()) + "," + formatNumber(bounds.north()));
        if (minZoom != ~0u)
            setMetadata("minzoom", std::to_string(minZoom));
        if (maxZoom > 0)
            setMetadata("maxzoom", std::to_string(maxZoom));
        // Prepared last, as it needs the tiles table to exist.
        if (sqlite3_prepare_v2(_db, "INSERT OR REPLACE INTO tiles (zoom_level, tile_column, tile_row, tile_data) "
                                    "VALUES (?1, ?2, ?3, ?4)",
                               -1, &_insert, nullptr) != SQLITE_OK)
            return Status(Status::ResourceUnavailable, "cannot write MBTiles \"" + _path + "\": " + sqliteError());
        return Status();
    }

    // Copies out the encoded bytes under the lock. On a writable store it also finds tiles of the
    // open batch, since a connection sees its own uncommitted rows.
    bool readTile(const TileKey& key, std::vector<unsigned char>& blob) override
    {
        if (!_select || key.getLOD() < _minLevel || key.getLOD() > _maxLevel)
            return false;
        unsigned w, h;
        _profile->getNumTiles(key.getLOD(), w, h);
        std::lock_guard<std::mutex> lock(_mutex);
        // The previous read leaves the statement standing on its row, and SQLite rejects new
        // bindings until it is reset.
        sqlite3_reset(_select);
        sqlite3_bind_int(_select, 1, static_cast<int>(key.getLOD()));
        sqlite3_bind_int(_select, 2, static_cast<int>(key.getTileX()));
        sqlite3_bind_int(_select, 3, static_cast<int>(h - 1 - key.getTileY())); // rows count from the south
        const int rc = sqlite3_step(_select);
        if (rc != SQLITE_ROW) {
            // SQLITE_DONE simply means there is no such tile and stays silent. Other codes are
            // real read errors, logged once per source rather than for each tile.
            if (rc != SQLITE_DONE && !_reportedDamage) {
                _reportedDamage = true;
                OSG_WARN << "earth: MBTiles store \"" << _path << "\" is damaged (" << sqliteError() << " at tile "
                         << key.str() << "); tiles that cannot be read are left out" << std::endl;
            }
            return false;
        }
        const void* data = sqlite3_column_blob(_select, 0);
        const int size = sqlite3_column_bytes(_select, 0);
        if (!data || size <= 0)
            return false;
        // The pointer is valid only until the statement is next stepped or reset, which another
        // thread may do once the lock is released, so the bytes are copied here.
        blob.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size);
        return true;
    }

    // A true result means the tile was accepted into the open batch, not that it is on disk yet;
    // the tile that fills the batch returns the result of the commit.
    bool writeTile(const TileKey& key, const std::vector<unsigned char>& bytes) override
    {
        unsigned w, h;
        _profile->getNumTiles(key.getLOD(), w, h);
        std::lock_guard<std::mutex> lock(_mutex);
        if (_failed)
            return false;
        // The transaction is opened by the first tile of a batch, so none is held open after a
        // commit until more tiles arrive.
        if (!_inTransaction) {
            if (!exec("BEGIN"))
                return fail("cannot begin a transaction");
            _inTransaction = true;
        }
        sqlite3_reset(_insert);
        sqlite3_bind_int(_insert, 1, static_cast<int>(key.getLOD()));
        sqlite3_bind_int(_insert, 2, static_cast<int>(key.getTileX()));
        // Keys count rows from the north and the store from the south: with 8 rows, y = 2 is
        // stored as row 5.
        sqlite3_bind_int(_insert, 3, static_cast<int>(h - 1 - key.getTileY()));
        // SQLITE_STATIC avoids copying the tile; the caller's bytes outlive the step that reads
        // them.
        sqlite3_bind_blob(_insert, 4, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
        if (sqlite3_step(_insert) != SQLITE_DONE)
            return fail("cannot store tile " + key.str());
        sqlite3_reset(_insert); // lets go of the blob
        if (++_pending >= kBatch)
            return commit();
        return true;
    }

    // Ends the open batch; the mutex is held.
    bool commit()
    {
        // Nothing is open when the last tile filled its batch exactly, or when no tile was
        // written, and that counts as success.
        if (!_inTransaction)
            return true;
        _inTransaction = false;
        const unsigned batch = _pending;
        _pending = 0;
        if (!exec("COMMIT")) {
            // Put back so that fail() can report how many tiles the batch held.
            _pending = batch;
            return fail("cannot commit");
        }
        return true;
    }

    // A write failed: what SQLite did not keep is lost, and the store takes
    // no more tiles (the mutex is held).
    bool fail(const std::string& what)
    {
        // Fetched first, because a ROLLBACK would replace the connection's error message.
        const std::string why = sqliteError();
        const unsigned lost = _pending;
        // SQLite rolls back by itself on some errors, such as a full disk. Autocommit is then on
        // again and a second ROLLBACK would itself fail.
        if (_inTransaction && !sqlite3_get_autocommit(_db))
            exec("ROLLBACK");
        _inTransaction = false;
        _pending = 0;
        _failed = true;
        OSG_WARN << "earth: writing MBTiles \"" << _path << "\" failed: " << what << ": " << why << "; " << lost
                 << " tiles of the open batch are not stored and no more are taken" << std::endl;
        return false;
    }

    // minzoom and maxzoom as the tiles are.
    void updateZoomRange()
    {
        // Queries the table rather than counting writes, so tiles from earlier sessions are
        // included. An empty table gives NULL and leaves the metadata as it was.
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(_db, "SELECT MIN(zoom_level), MAX(zoom_level) FROM tiles", -1, &st, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL) {
            const int minZoom = sqlite3_column_int(st, 0), maxZoom = sqlite3_column_int(st, 1);
            sqlite3_finalize(st);
            setMetadata("minzoom", std::to_string(minZoom));
            setMetadata("maxzoom", std::to_string(maxZoom));
            return;
        }
        sqlite3_finalize(st);
    }

    std::string _path;
    sqlite3* _db = nullptr;
    sqlite3_stmt* _select = nullptr;
    sqlite3_stmt* _insert = nullptr;
    bool _inTransaction = false, _reportedDamage = false, _failed = false; // under _mutex
    // Tiles inserted since BEGIN; below kBatch whenever _mutex is free, and guarded by it like the
    // flags above.
    unsigned _pending = 0;
};

} // namespace

// Only constructs the source; the file is opened, and errors are reported, in initialize().
TileSource* createMBTilesSource(const TileSourceOptions& options)
{
    return new MBTilesTileSource(options);
}

} // namespace earth
