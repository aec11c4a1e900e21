/*
 * Keeps the named paths of the tools in one shared store, together with the curve on show and the
 * highlighted target object. setFile() comes first, then ReadPaths() fills the map once; each
 * change to the map is followed by WritePaths(), which replaces the whole file. The results of the
 * editing methods tell whether the map took the change, while a failed write is reported in
 * m_writeError. Curve and target are not part of the file.
 */
#include "CXPathManager.h"

#include <globe/CModel.h>
#include <globe/ObjManager.h>

#include <QFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace flythrough {

namespace {

// True when `read` (a file read back) holds what `meant` holds: every path
// with points, under the same name with the same points (a path without
// points is not read back). Otherwise the first name that differs.
bool readsBackAs(const PathMap& read, const PathMap& meant, std::string* differs)
{
    size_t withPoints = 0;
    for (const auto& entry : meant) {
        if (!entry.second.valid() || entry.second->empty())
            continue;
        ++withPoints;
        auto it = read.find(entry.first);
        // Coordinates are compared exactly, so encodeRoadXml must write enough digits for each
        // double to come back unchanged; otherwise WritePaths refuses the file.
        if (it == read.end() || it->second->asVector() != entry.second->asVector()) {
            *differs = entry.first;
            return false;
        }
    }
    // Each path with points was found above, so a different size means the file gave back more
    // paths than were meant.
    if (read.size() != withPoints) {
        for (const auto& entry : read)
            if (!meant.count(entry.first)) {
                *differs = entry.first;
                break;
            }
        return false;
    }
    return true;
}

} // namespace

CXPathManager* CXPathManager::Instance()
{
    // Made at the first call, so it can be used during static initialisation, as Entry.cpp does.
    static CXPathManager store;
    return &store;
}

void CXPathManager::setFile(const QString& path)
{
    // Only notes the path. Once ReadPaths has run, another file is read only after reset().
    m_file = path;
}

void CXPathManager::reset()
{
    // Goes through the setter so that the line leaves the scene before the curve is released.
    SetCurrentCurve(nullptr);
    m_paths.clear();
    m_loaded = m_damaged = false;
    m_readError.clear();
    m_writeError.clear();
    m_currentName.clear();
    m_savedManipulator = nullptr;
    m_savedViewpoint = earth::Viewpoint();
    m_target = -1;
}

bool CXPathManager::ReadPaths()
{
    if (m_loaded)
        return !m_damaged;
    // Set before reading, so a failed read is not repeated; later calls answer from m_damaged.
    m_loaded = true;
    QFile file(m_file);
    if (!file.open(QIODevice::ReadOnly))
        return true; // no file yet: no paths
    const QByteArray bytes = file.readAll();
    if (bytes.trimmed().isEmpty())
        return true;
    QString why;
    if (!decodeRoadXml(bytes, m_paths, &why)) {
        m_damaged = true;
        m_readError = QStringLiteral("路径文件“%1”已损坏（%2），已读出%3条路径").arg(m_file, why).arg(m_paths.size());
        return false;
    }
    return true;
}

bool CXPathManager::WritePaths()
{
    m_writeError.clear();
    // Written beside the file, read back with the reader and put in the
    // file's place only when it gives back what the store holds.
    const QByteArray bytes = encodeRoadXml(m_paths);
    // In the same folder, hence on the same file system, so that the rename below can replace the
    // file in one step. The data is synced to disk before that. On each early return the
    // destructor removes this temporary file.
    QTemporaryFile out(m_file + QStringLiteral(".XXXXXX"));
    if (!out.open() || out.write(bytes) != bytes.size() || !out.flush() || ::fsync(out.handle()) != 0) {
        m_writeError = QStringLiteral("无法写入路径文件“%1”：%2").arg(m_file, out.errorString());
        return false;
    }
    QFile written(out.fileName());
    PathMap back;
    QString why;
    std::string differs;
    if (!written.open(QIODevice::ReadOnly) || !decodeRoadXml(written.readAll(), back, &why) ||
        !readsBackAs(back, m_paths, &differs)) {
        // why is empty when the text could be decoded but the paths differ; then the path's name
        // is reported.
        if (why.isEmpty())
            why = QStringLiteral("路径“%1”").arg(QString::fromStdString(differs));
        m_writeError = QStringLiteral("路径文件“%1”未写入：写出的内容读回不符（%2），原文件未改动").arg(m_file, why);
        return false;
    }
    if (m_damaged) { // keep what could not be read before replacing it
        // QFile::copy does not overwrite, so an older backup has to go first. Clearing m_damaged
        // afterwards keeps the next write from replacing the backup with a good file.
        QFile::remove(m_file + ".bak");
        if (!QFile::copy(m_file, m_file + ".bak")) {
            m_writeError = QStringLiteral("无法保留损坏的路径文件“%1”").arg(m_file);
            return false;
        }
        m_damaged = false;
    }
    // A temporary file is readable by its owner only; without this the path file would lose its
    // permissions at the rename.
    out.setPermissions(QFile::exists(m_file) ? QFile::permissions(m_file)
                                             : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    out.close();
    // std::rename replaces an existing file, which QFile::rename refuses to do.
    if (std::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(m_file).constData()) != 0) {
        m_writeError = QStringLiteral("无法写入路径文件“%1”：%2").arg(m_file, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    out.setAutoRemove(false);
    return true;
}

bool CXPathManager::AddPath(const std::string& name, osg::Vec3dArray* points)
{
    if (!fileHoldsName(name, nullptr))
        return false;
    // emplace leaves an existing path of this name as it is, and the result is then false.
    const bool added = m_paths.emplace(name, points).second;
    WritePaths();
    return added;
}

bool CXPathManager::ReplacePath(const std::string& name, osg::Vec3dArray* points)
{
    auto it = m_paths.find(name);
    if (it == m_paths.end())
        return false;
    it->second = points;
    WritePaths();
    return true;
}

bool CXPathManager::RemovePath(const std::string& name)
{
    if (m_paths.erase(name) == 0)
        return false;
    WritePaths();
    return true;
}

// Renaming to the same name succeeds without a write; a name already taken is refused. Both
// strings are still read after the erase, so do not pass a reference to a map key.
bool CXPathManager::RenamePath(const std::string& oldName, const std::string& newName)
{
    auto it = m_paths.find(oldName);
    if (it == m_paths.end() || !validPathName(newName, nullptr))
        return false;
    if (newName == oldName)
        return true;
    if (m_paths.count(newName))
        return false;
    // Holds the array while the map has no entry for it; the erase could otherwise free it.
    osg::ref_ptr<osg::Vec3dArray> points = it->second;
    m_paths.erase(it);
    m_paths.emplace(newName, points);
    if (m_curve.valid() && m_curve->pathName() == oldName)
        m_curve->setPathName(newName);
    if (m_currentName == oldName)
        m_currentName = newName;
    WritePaths();
    return true;
}

void CXPathManager::SetCurrentCurve(CityLayout::Bezier3Curve* curve)
{
    // Holds the new curve while the old one is taken out. Passing the current curve again removes
    // its line and adds it back.
    osg::ref_ptr<CityLayout::Bezier3Curve> keep = curve;
    if (m_curve.valid())
        m_curve->show(false);
    m_curve = curve;
    if (m_curve.valid())
        m_curve->show(true);
}

// -1 means no target, so SetTarget(-1) only clears. The old highlight is removed before the new
// one is set, and an id without a model still becomes the target.
void CXPathManager::SetTarget(long long id)
{
    if (id == m_target)
        return;
    ClearTarget();
    if (id != -1) {
        OBJManage::CObjManager* objects = OBJManage::GetObjManager();
        objects->AddHighLightObj(id);
        if (OBJManage::CModel* model = objects->GetObj(id))
            model->SetModelHighLight(true);
    }
    m_target = id;
}

void CXPathManager::ClearTarget()
{
    if (m_target != -1) {
        OBJManage::CObjManager* objects = OBJManage::GetObjManager();
        objects->DelHighLightObj(m_target);
        // Looked up again by id, as no model pointer is kept; an object that is not found is
        // passed over.
        if (OBJManage::CModel* model = objects->GetObj(m_target))
            model->SetModelHighLight(false);
    }
    m_target = -1;
}

bool CXPathManager::GetTarget(long long& id) const
{
    // Without a target, id is left untouched.
    if (m_target == -1)
        return false;
    id = m_target;
    return true;
}

} // namespace flythrough
