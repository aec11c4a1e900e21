/*
 * Keeps the current project's name, folder and parameters, creates and removes its output folders,
 * and stores the folder path in the project table of the connected database. A name becomes one
 * component of a path, so it is checked before it is taken over. NewProject, OpenProject and
 * SaveProject get the name from the caller, while ReadDirpath, SetDirpath and UpdataDirpath use
 * the selected database's name through takeFolder. The folder getters then join projDir and
 * projName and create the folder on request.
 */
#include "patrolcore/ParaSet.h"

#include "patrolcore/InspectionServices.h"
#include "patrolcore/KoRecords.h"

#include "compat/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fstream>
#include <iostream>
#include <sstream>

void ParaSet::Destroy()
{
    projName.clear();
    projDir.clear();
    para = ParaValues();
}

void ParaSet::OnSetPara()
{
    ptrl::ShowParameterDialog(*this);
}

// The name has to stay a single path component. The ".." test looks anywhere in the text, so
// "a..b" is refused as well as "..".
bool ParaSet::IsFolderName(const QString& name)
{
    return !name.isEmpty() && name != "." && !name.contains("..") && !name.contains('/') && !name.contains('\\') &&
           !name.contains(QChar(0));
}

std::string ParaSet::FolderNameRefusal(const QString& name)
{
    return "project name \"" + name.toStdString() + "\" cannot be a folder of the project: "
           "it may not be empty or \".\", nor hold \"..\", \"/\" or \"\\\"";
}

// Unlike IsFolderName this accepts an empty name. It prints the refusal itself, so a caller only
// has to stop.
bool ParaSet::usableName(const std::string& name)
{
    // No name (no database selected) puts the folders in the project folder itself.
    if (name.empty() || IsFolderName(QString::fromStdString(name)))
        return true;
    std::cout << FolderNameRefusal(QString::fromStdString(name)) << std::endl;
    return false;
}

void ParaSet::NewProject(QString name, QString folder)
{
    // Checked before the assignments, so a refused name leaves the previous project in place.
    if (!usableName(name.toStdString()))
        return;
    projName = name;
    projDir = folder;
    SetDirandPath(folder);
}

void ParaSet::OpenProject(QString name, QString folder)
{
    NewProject(name, folder);
}

bool ParaSet::SaveProject(QString name, QString folder, int)
{
    if (!name.isEmpty() && !usableName(name.toStdString()))
        return false;
    // An empty name or folder is still stored here before false is returned; only a refused name
    // leaves the old values.
    projName = name;
    projDir = folder;
    if (name.isEmpty() || folder.isEmpty())
        return false;
    SetDirandPath(folder);
    return true;
}

// Brings the projname and projdir lines of the ".station" file up to date, keeps its other
// non-empty lines in order and appends whichever of the two is absent. A file that does not exist
// yet therefore ends up with just these two lines.
void ParaSet::Fun_UpdataProjFile(std::string path)
{
    const std::string file = path + ".station";
    const std::string name = projName.toStdString(), dir = projDir.toStdString();
    std::vector<std::string> lines;
    bool hasName = false, hasDir = false;
    {
        // The enclosing block closes the stream before the file is replaced at the end.
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty())
                continue;
            const bool nameLine = line.find("projname") != std::string::npos;
            const bool dirLine = !nameLine && line.find("projdir") != std::string::npos;
            if (nameLine || dirLine) {
                std::istringstream words(line);
                std::string first, second;
                words >> first >> second;
                // Only the second word is compared. With the folder "/data/my site" it reads
                // "/data/my", finds a difference and rebuilds the line with the same text, which
                // does no harm.
                const std::string& want = nameLine ? name : dir;
                if (second != want)
                    line = (nameLine ? "projname " : "projdir ") + want;
                (nameLine ? hasName : hasDir) = true;
            }
            lines.push_back(line);
        }
    }
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    if (!hasName)
        out += "projname " + name + "\n";
    if (!hasDir)
        out += "projdir " + dir + "\n";
    compat::ReplaceFile(file.c_str(), out);
}

void ParaSet::SetDirandPath(QString folder)
{
    PipelineDataSet* db = PipelineDataSet::Current();
    if (!db || !db->GetConncetDBState(PipelineDataSet::QuietHere()))
        return;
    MakeDir(folder + "/Diff");
    MakeDir(folder + "/Report");
}

void ParaSet::MakeDir(QString path)
{
    if (!QDir(path).exists())
        QDir().mkpath(path);
}

// A path that is already gone counts as success, a plain file as failure. Results for single
// entries are not collected: whatever could not be removed makes the final rmdir fail.
bool ParaSet::DeleteDirectory(QString path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo target(path);
    // Tested before exists(), which follows the link and would report a dangling one as missing.
    if (target.isSymLink())
        return QFile::remove(target.absoluteFilePath());  // the link, not what it points to
    if (!target.exists())
        return true;
    if (!target.isDir())
        return false;
    const QDir dir(path);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::Drives | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& e : entries) {
        // A link to a folder also answers isDir(), so the link test comes first and the recursion
        // never enters the target.
        if (e.isSymLink() || !e.isDir())
            QFile::remove(e.absoluteFilePath());
        else
            DeleteDirectory(e.absoluteFilePath());
    }
    return QDir().rmdir(target.absoluteFilePath());
}

bool ParaSet::takeFolder(const std::string& folder)
{
    PipelineDataSet* db = PipelineDataSet::Current();
    const std::string name = db ? db->GetCurrentDBname() : std::string();
    if (!usableName(name))
        return false;
    projName = QString::fromStdString(name);
    projDir = QString::fromStdString(folder);
    MakeDir(projDir + "/" + projName);
    return true;
}

// True means the database could be asked. When no row is read, the name and folder stay as they
// were.
bool ParaSet::ReadDirpath()
{
    PipelineDataSet* db = PipelineDataSet::Current();
    if (!db || !db->GetConncetDBState(PipelineDataSet::QuietHere()))
        return false;
    Ko_Proj proj;
    if (db->QueryNode("", 0, proj))
        return takeFolder(proj.dirpath);
    return true;
}

bool ParaSet::SetDirpath(std::string folder)
{
    PipelineDataSet* db = PipelineDataSet::Current();
    // The name is checked before AddNode, so no row is written for a project that takeFolder would
    // then refuse.
    if (!db || !db->GetConncetDBState(PipelineDataSet::QuietHere()) || !usableName(db->GetCurrentDBname()))
        return false;
    Ko_Proj proj(folder);
    if (!db->AddNode(proj, 0))
        return false;
    return takeFolder(folder);
}

bool ParaSet::UpdataDirpath(std::string folder)
{
    PipelineDataSet* db = PipelineDataSet::Current();
    if (!db || !db->GetConncetDBState(PipelineDataSet::QuietHere()) || !usableName(db->GetCurrentDBname()))
        return false;
    Ko_Proj proj;
    if (db->QueryNode("", 0, proj)) {
        proj.dirpath = folder;
        Ko_Proj check;
        // The row is read back by its id, and a stored path that differs from the requested one
        // counts as failure.
        if (!db->UpdateNode(proj, 0) || !db->QueryNode("where id=" + IntToString(proj.id), 0, check) ||
            check.dirpath != folder)
            return false;
    } else {
        Ko_Proj fresh(folder);
        if (!db->AddNode(fresh, 0))
            return false;
    }
    return takeFolder(folder);
}

QString ParaSet::subFolder(const char* name)
{
    if (!projName.isEmpty() && !IsFolderName(projName))
        return QString();  // a name that would lead out of the project folder gives no folder
    // For example "/data", "north" and "Diff" give "/data/north/Diff/"; callers can append a file
    // name directly.
    const QString path = projDir + "/" + projName + "/" + name + "/";
    MakeDir(path);
    return path;
}

QString ParaSet::GetDiffDir()
{
    return subFolder("Diff");
}

QString ParaSet::GetReportDir()
{
    return subFolder("Report");
}

QString ParaSet::GetShapDir()
{
    return subFolder("Shap");
}

void ParaSet::clear()
{
    // Without a project folder the paths below would start at the root, so nothing is deleted
    // then. Destroy comes last because these paths are built from the members it empties.
    if (!projDir.isEmpty() && IsFolderName(projName)) {
        const QString base = projDir + "/" + projName;
        QFile::remove(base + ".blcok");
        QFile::remove(base + ".ply");
        DeleteDirectory(projDir + "/Blocks");
    }
    Destroy();
}

ParaSet* ParaSet::Current()
{
    IPTRLContext* ctx = IPTRLContext::Instance();
    IDataManager* dm = ctx ? ctx->GetDatasetManager() : nullptr;
    return dm ? dynamic_cast<ParaSet*>(dm->GetDataset(ParaSetType)) : nullptr;
}
