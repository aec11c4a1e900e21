/*
 * Lists the stored paths and carries out the path texts against the shared CXPathManager.
 * Activation reads the store and pushes the names as one list text; OnMessage receives it and
 * emits a queued signal, which opens the dialog. Texts for selecting, renaming, deleting and
 * clearing come in through the same OnMessage, told apart by prefix.
 */
#include "CXPathManagerCommand.h"

#include "CXPathManager.h"
#include "PathManagerDialog.h"
#include "PathTexts.h"

#include <scenehub/Scenehub.h>

#include <sstream>

namespace flythrough {

namespace {

// Puts the rest of the text into payload on a match and leaves payload untouched otherwise. A text
// shorter than the prefix simply does not match.
bool startsWith(const std::string& text, const char* prefix, std::string& payload)
{
    const std::string p(prefix);
    if (text.compare(0, p.size(), p) != 0)
        return false;
    payload = text.substr(p.size());
    return true;
}

} // namespace

CXPathManagerCommand::CXPathManagerCommand()
    : FlyTool("630 P_PathManager", "路径管理", "路径管理", "路径", "pathManager.png")
{
    // Queued: the modal dialog opens after the hub's callback has returned.
    connect(this, &CXPathManagerCommand::sendManagerDialog, this, &CXPathManagerCommand::getManagerDialog,
            Qt::QueuedConnection);
}

void CXPathManagerCommand::Active()
{
    // Called directly, with no osgCmd as in the drawing tools, so activating this command again
    // reads and lists the paths anew.
    InitInstance();
    setStatbarTip(QStringLiteral("路径管理：路径的选择和编辑功能"));
}

void CXPathManagerCommand::Deactive()
{
    emit isrun(false);
}

void CXPathManagerCommand::InitInstance()
{
    CXPathManager* store = CXPathManager::Instance();
    if (!store->ReadPaths())
        tell(store->readError());
    std::string list;
    // Paths a and b give "a,b,"; getManagerDialog splits at the same comma and skips empty pieces.
    for (const auto& entry : store->GetPaths())
        list += entry.first + ",";
    osgPush((kListText + list).c_str());
}

void CXPathManagerCommand::OnMessage(std::string text)
{
    CXPathManager* store = CXPathManager::Instance();
    std::string payload;
    if (startsWith(text, kSetCurrentText, payload)) {
        // Held in a local so that find() and end() refer to the same map.
        const PathMap paths = store->GetPaths();
        auto it = paths.find(payload);
        if (it == paths.end())
            return;
        osg::ref_ptr<CityLayout::Bezier3Curve> curve = new CityLayout::Bezier3Curve(it->second.get(), 20);
        // EditPathHandler saves its changes under this name, so the curve has to carry it.
        curve->setPathName(payload);
        store->SetCurrentCurve(curve.get());
        store->m_currentName = payload;
    } else if (startsWith(text, kRenameText, payload)) {
        // The payload is the old and the new name separated by white space. If the second is
        // absent, newName stays empty and goes to validPathName like any other. An invalid name, a
        // refused rename and a failed write each get their own message.
        std::istringstream words(payload);
        std::string oldName, newName;
        words >> oldName >> newName;
        QString why;
        if (!validPathName(newName, &why))
            tell(QStringLiteral("路径“%1”不能改名为“%2”：%3")
                     .arg(QString::fromStdString(oldName), QString::fromStdString(newName), why));
        else if (!store->RenamePath(oldName, newName))
            say(QStringLiteral("路径管理：“%1”不能改名为“%2”")
                    .arg(QString::fromStdString(oldName), QString::fromStdString(newName)));
        else if (!store->writeError().isEmpty())
            tell(store->writeError());
    } else if (startsWith(text, kDeleteText, payload)) {
        // A message appears only when the path was removed but the write failed; if RemovePath
        // returns false, nothing is said.
        if (store->RemovePath(payload) && !store->writeError().isEmpty())
            tell(store->writeError());
    } else if (startsWith(text, kClearCurrentText, payload)) {
        store->SetCurrentCurve(nullptr);
        store->m_currentName.clear();
    } else if (startsWith(text, kListText, payload)) {
        emit sendManagerDialog(QString::fromStdString(payload));
    }
}

void CXPathManagerCommand::getManagerDialog(QString list)
{
    auto* dialog = new PathManagerDialog(nullptr); // frees itself when closed
    for (const std::string& name : Scenehub::splitStr(list.toStdString(), ","))
        if (!name.empty())
            dialog->addPathName(QString::fromStdString(name));
    dialog->exec();
}

} // namespace flythrough
