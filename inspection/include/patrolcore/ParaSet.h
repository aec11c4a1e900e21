// Dataset 1: the current project (name and folder) and its inspection
// parameters; the project's folders on disk, the folder row of the `proj`
// table and the station project file. Paths are joined with "/".
#pragma once

#include "patrolcore/IPTRLContext.h"

#include <QString>

#include <string>

struct PATROL_EXPORT ParaValues
{
    float height = 2.0f;      // minimum height difference ("最小高差")
    float area = 16.0f;       // minimum area ("最小面积")
    float edge = 20.0f;       // edge width ignored ("边缘忽略")
    int zoomHalfSize = 500;   // half side of the zoom window, pixels
    std::string strfly;       // flight unit ("飞行单位")
    std::string strreport;    // report unit ("报告编写单位")
    bool showLable = false;   // "显示异常标签"
    int showDiffStyle = 1;    // 0 by buffer radius, 1 all, 2 none
    int bufferValue = 100;    // buffer radius ("缓冲区半径")
    bool selectStyle = false; // "强制选择模式"
};

class PATROL_EXPORT ParaSet : public IDataset
{
public:
    QString projName;
    QString projDir;
    ParaValues para;

    ParaSet() = default;
    void Destroy() override;
    KoDataType Type() override { return ParaSetType; }

    // Shows the parameter dialog (through the dialog service).
    void OnSetPara();
    // These three change nothing when the name is not a folder name.
    void NewProject(QString name, QString folder);
    void OpenProject(QString name, QString folder);
    bool SaveProject(QString name, QString folder, int unused = 0);
    // Writes P + ".station" whole or not at all, keeping the other lines.
    void Fun_UpdataProjFile(std::string path);
    void SetDirandPath(QString folder);
    static void MakeDir(QString path);
    // Removes the folder and what it holds; symbolic links are removed,
    // never followed, and no parent folder is touched. False when something
    // (a hidden entry) stays.
    static bool DeleteDirectory(QString path);
    // Whether a project name can be a folder of the project folder and stay
    // in it: not empty, not "." , no "..", no "/" or "\\". The folder
    // functions below refuse (false, nothing made or removed) while the
    // project's name is neither one nor empty, and say why on standard
    // output; the sub-folders of such a name are "".
    static bool IsFolderName(const QString& name);
    static std::string FolderNameRefusal(const QString& name);
    bool ReadDirpath();
    bool SetDirpath(std::string folder);
    // Stores the folder in the project's `proj` row (the first one, as
    // ReadDirpath reads it; a new one when there is none); false when no row
    // was written.
    bool UpdataDirpath(std::string folder);
    QString GetDiffDir();
    QString GetReportDir();
    QString GetShapDir();
    void clear();

    // The context's parameter set (dataset 1), or null.
    static ParaSet* Current();

private:
    QString subFolder(const char* name);
    static bool usableName(const std::string& name);
    bool takeFolder(const std::string& folder);
};
