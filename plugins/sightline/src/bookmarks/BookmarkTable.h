// The bookmark table of the shared database: named views of the globe
// (focal point in the map's reference, range, pitch and heading in
// radians) with their thumbnails. Every name is a bound value. The view
// values are stored rounded to six decimals.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <vector>

namespace sightline {

struct BookmarkView {
    double x = 0, y = 0, z = 0, scale = 0, rotation = 0, angle = 0;
};

struct BookmarkRow {
    QString name, path;
    int showState = 0;
};

// The text that moves the main view to a bookmark: "设置三维视点:" and the
// six fields joined by ",".
QString viewSettingText(const QStringList& fields);

// "x,y,z,scale,rotation,angle", each with exactly six decimals.
QString bookmarkViewText(const BookmarkView& view);

// Empty when the name may be used, else the message that refuses it: empty,
// not starting with a letter, or holding a path separator, ":" or ",".
QString bookmarkNameProblem(const QString& name);

// Copies the grab file to <folder>/<name>.bmp (the folder made when
// missing); false when the grab is missing, the folder cannot be made or
// the thumbnail exists already (an existing one is never replaced).
bool saveThumbnail(const QString& grabFile, const QString& folder, const QString& name);

class BookmarkTable
{
public:
    explicit BookmarkTable(const QSqlDatabase& db) : m_db(db) {}

    bool add(const QString& name, const QString& path, const BookmarkView& view);
    std::vector<BookmarkRow> list();        // name, path, showstate
    std::vector<BookmarkRow> listShown();   // showstate 1: name, path
    bool rename(const QString& from, const QString& to);
    bool remove(const QString& name);
    bool setShowState(const QString& name, int state);
    // The first row of that name; false when there is none.
    bool lookup(const QString& name, BookmarkView& out);
    // The six values as the connection gives them as text, the last row of
    // that name winning; six empty texts when there is none.
    QStringList lookupTexts(const QString& name);
    QString lastError() const { return m_error; }

private:
    bool run(const QString& sql, const QVariantList& values);

    QSqlDatabase m_db;
    QString m_error;
};

} // namespace sightline
