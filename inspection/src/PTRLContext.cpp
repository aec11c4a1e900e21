/*
 * Builds the application context and the objects it hands out, and manages the list of datasets.
 * InitPTRLContext asks T3dFactory for the context, whose constructor asks the same factory for the
 * data manager, the undo stack and the windows. Window makers must therefore be registered before
 * the first InitPTRLContext call, because a window without a maker stays null in the context.
 */
#include "patrolcore/IPTRLContext.h"
#include "patrolcore/IWindows.h"
#include "patrolcore/KoDataManage.h"
#include "patrolcore/KoUndoStack.h"
#include "patrolcore/OsgDataSet.h"
#include "patrolcore/ParaSet.h"
#include "patrolcore/PipelineDataSet.h"

#include <map>
#include <mutex>

IPTRLContext* IPTRLContext::KoPTRLContext = nullptr;

namespace {

// The one context: it creates its members through the factory, in this
// order, and keeps them for the rest of the process.
class PTRLContext : public IPTRLContext
{
public:
    // Create returns void*, so each cast must name the very type the pointer had when it became
    // void*; a registered maker for StationWindow has to convert from IDockWindow*.
    PTRLContext()
        : m_imageWindow(static_cast<ImageWindow*>(T3dFactory::Create("ImageWindow"))),
          m_dataManager(static_cast<IDataManager*>(T3dFactory::Create("dataManager"))),
          m_stationWindow(static_cast<IDockWindow*>(T3dFactory::Create("StationWindow"))),
          m_oilWindow(static_cast<IDockWindow*>(T3dFactory::Create("OilWindow"))),
          m_avWindow(static_cast<IDockWindow*>(T3dFactory::Create("AVWindow"))),
          m_emWindow(static_cast<IDockWindow*>(T3dFactory::Create("EMWindow"))),
          m_undoStack(static_cast<KoUndoStack*>(T3dFactory::Create("KoUndoStack"))),
          m_msgWindow(static_cast<IMsgWindow*>(T3dFactory::Create("MsgWindow")))
    {
    }
    ~PTRLContext() override { Destroy(); }

    // Releases nothing; the members outlive this call.
    void Destroy() override {}
    IDataManager* GetDatasetManager() override { return m_dataManager; }
    IDockWindow* GetStationWindow() override { return m_stationWindow; }
    IDockWindow* GetOilWindow() override { return m_oilWindow; }
    IDockWindow* GetAVWindow() override { return m_avWindow; }
    IDockWindow* GetEMWindow() override { return m_emWindow; }
    ImageWindow* GetImageWindow() override { return m_imageWindow; }
    QWidget* GetMainWidget() override { return m_mainWidget; }
    IPTRLUndoStack* GetUndoStack() override { return m_undoStack; }
    void SetMainWidget(QWidget* widget) override { m_mainWidget = widget; }
    IMsgWindow* GetMsgWindow() override { return m_msgWindow; }

private:
    QWidget* m_mainWidget = nullptr;
    ImageWindow* m_imageWindow;
    IDataManager* m_dataManager;
    IDockWindow* m_stationWindow;
    IDockWindow* m_oilWindow;
    IDockWindow* m_avWindow;
    IDockWindow* m_emWindow;
    KoUndoStack* m_undoStack;
    IMsgWindow* m_msgWindow;
};

std::mutex g_makersMutex;
std::map<std::string, T3dFactory::Maker>& makers()
{
    // A local static is built on first use, so makers can be registered even during static
    // initialisation of other units.
    static std::map<std::string, T3dFactory::Maker> m;
    return m;
}

} // namespace

bool IPTRLContext::InitPTRLContext()
{
    // Later calls keep the existing context.
    if (!KoPTRLContext)
        KoPTRLContext = static_cast<IPTRLContext*>(T3dFactory::Create("PTRLenginePTRLContext"));
    return true;
}

void* T3dFactory::Create(const std::string& name)
{
    if (name == "PTRLenginePTRLContext")
        return static_cast<IPTRLContext*>(new PTRLContext);
    // Cast to the interface before the conversion to void*, as the interface part may lie at
    // another address than the whole object.
    if (name == "dataManager")
        return static_cast<IDataManager*>(new KoDataManage);
    if (name == "KoUndoStack")
        return new KoUndoStack;
    // The windows come from the window layer, which registers their makers.
    static const char* const windows[] = {"StationWindow", "OilWindow", "MsgWindow", "AVWindow", "EMWindow",
                                          "ImageWindow"};
    for (const char* w : windows)
        if (name == w) {
            // The lock is still held while the maker runs, so a maker must not register makers or
            // create a window through the factory.
            std::lock_guard<std::mutex> lock(g_makersMutex);
            const auto it = makers().find(name);
            return it == makers().end() ? nullptr : it->second();
        }
    return nullptr;
}

// A second registration under the same name replaces the first. Create looks up just the window
// names listed there.
void T3dFactory::RegisterMaker(const std::string& name, Maker maker)
{
    std::lock_guard<std::mutex> lock(g_makersMutex);
    makers()[name] = maker;
}

KoDataManage::~KoDataManage()
{
    DestroyDatasets();
}

// Gives false if the type is already present. An unknown type adds nothing and still gives true.
bool KoDataManage::CreateDataset(int type)
{
    for (IDataset* d : datasets)
        if (d && d->Type() == type)
            return false;
    if (type == ParaSetType)
        datasets.push_back(new ParaSet);
    else if (type == PipelineDataSetType)
        datasets.push_back(new PipelineDataSet);
    else if (type == OsgDataSetType)
        datasets.push_back(new OsgDataSet);
    return true;
}

IDataset* KoDataManage::GetDataset(int type)
{
    for (IDataset* d : datasets)
        if (d && d->Type() == type)
            return d;
    return nullptr;
}

bool KoDataManage::AddDataset(IDataset* dataset)
{
    // Refusing null and a type already held keeps one dataset per type, so the first match in
    // GetDataset is the only one.
    if (!dataset || GetDataset(dataset->Type()))
        return false;
    datasets.push_back(dataset);
    return true;
}

// Calls Destroy on the datasets but neither deletes them nor takes them off the list, so
// GetDataset still finds them afterwards.
void KoDataManage::DestroyDatasets()
{
    for (IDataset* d : datasets)
        if (d)
            d->Destroy();
}
