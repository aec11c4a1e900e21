/*
 * Keeps the shared state of the running program behind one global pointer, EC. InitContext() fills
 * EC through EngineFactory, Instance() hands it out, and Release() clears it and deletes the
 * object. The constructor in turn asks the factory for the helper objects it hands out. The
 * remaining methods edit the lists of loaded data, model records and names.
 */
#include "EngineContext.h"

#include <engine/EngineFactory.h>
#include <engine/IListAttrib.h>
#include <engine/IObjectProperty.h>
#include <engine/IOsgtWindow.h>

#include <algorithm>

namespace e3d {

// ------------------------------------------------------------ IEngineContext
IEngineContext* IEngineContext::EC = nullptr;

IEngineContext::IEngineContext() = default;
IEngineContext::IEngineContext(const IEngineContext&) = default;
IEngineContext& IEngineContext::operator=(const IEngineContext&) = default;
IEngineContext::~IEngineContext() = default;

bool IEngineContext::InitContext()
{
    // A second call keeps the existing context. EC is assigned after the constructor has returned,
    // so Instance() still gives null to code run from that constructor. The context creates a
    // widget, so the QApplication must exist first.
    if (!EC)
        EC = static_cast<IEngineContext*>(EngineFactory::Create("EngineContext"));
    return true;
}

IEngineContext* IEngineContext::Instance()
{
    return EC;
}

// ------------------------------------------------------------- EngineContext
EngineContext::EngineContext()
    : m_listAttrib(static_cast<IListAttrib*>(EngineFactory::Create("ListAttrib"))),
      m_objectProperty(static_cast<IObjectProperty*>(EngineFactory::Create("ObjectProperty"))),
      m_osgWindow(static_cast<IOsgtWindow*>(EngineFactory::Create("OSGWindow"))),
      m_loadedData{{"OSGB"}, {"LIDAR"}, {"IMAGE"}, {"HEIGHT"}, {"VECTOR"}, {"JKMODEL"}, {"Building"}, {"simpleModel"}},
      m_palette{{0.29f, 0.70f, 0.51f, 0.5f}, {1.0f, 0.49f, 0.25f, 0.5f}, {0.94f, 0.90f, 0.55f, 0.5f},
                {0.74f, 0.56f, 0.56f, 0.5f}, {1.0f, 0.0f, 0.0f, 0.5f},   {0.0f, 1.0f, 0.0f, 0.5f},
                {0.0f, 0.0f, 1.0f, 0.5f},    {1.0f, 1.0f, 0.0f, 0.5f}}
{
}

// The bridge and the 3D window are not deleted: the host places the window
// among its widgets, and plug-ins may still hold the bridge.
EngineContext::~EngineContext() = default;

void EngineContext::Release()
{
    // Only the current context clears EC; releasing another one leaves it alone. The object
    // deletes itself, so it must come from new.
    if (EC == this)
        EC = nullptr;
    delete this;
}

void EngineContext::AddLoadedData(QString text)
{
    // The text is "kind$name": "LIDAR$scan" adds "scan" to list 1, and parts after a second "$"
    // are ignored. Empty parts are kept, so "OSGB$" still has two parts and adds an empty name.
    const QStringList parts = text.split(QLatin1Char('$'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (parts.size() < 2)
        return; // no "$": nothing names the data
    // The order must match the lists in m_loadedData, since the index found here selects the list.
    // The comparison is case-sensitive, and an unknown kind leaves list at -1 and adds nothing.
    static const char* const kinds[] = {"OSGB", "LIDAR", "IMAGE", "HEIGHT", "VECTOR", "JKMODEL", "Building"};
    int list = -1;
    for (int i = 0; i < 7; ++i)
        if (parts[0] == QLatin1String(kinds[i]))
            list = i;
    // Two spellings share the last list, index 7.
    if (parts[0] == QLatin1String("simpleModel") || parts[0] == QLatin1String("Models"))
        list = 7;
    if (list >= 0)
        m_loadedData[list].push_back(parts[1]);
}

void EngineContext::RemoveModelRecord(QTreeWidgetItem* item)
{
    for (auto it = m_modelRecords.begin(); it != m_modelRecords.end(); ++it) {
        // A record is recognised by its first key alone; the empty() test keeps begin() from being
        // dereferenced on an empty record.
        if (!it->empty() && it->begin()->first == item) {
            m_modelRecords.erase(it);
            // The erase invalidated the iterator, so the loop must end here; at most one record
            // goes per call.
            return;
        }
    }
}

void EngineContext::RemoveOsgbLayer(QString layer)
{
    // Drops every equal entry and keeps the order of the rest: removing "a" from a, b, a leaves b.
    m_osgbLayers.erase(std::remove(m_osgbLayers.begin(), m_osgbLayers.end(), layer), m_osgbLayers.end());
}

void EngineContext::RemoveAuxName(QString name)
{
    m_auxNames.erase(std::remove(m_auxNames.begin(), m_auxNames.end(), name), m_auxNames.end());
}

} // namespace e3d
