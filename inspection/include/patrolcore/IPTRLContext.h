// The interfaces through which the host and the inspection plug-ins reach
// the inspection components: the context singleton, the data manager and
// its datasets, the undo pair, and the factory that makes them by name.
#pragma once

#include "patrolcore/PatrolExport.h"

#include <QObject>

#include <string>

class QWidget;
class IDockWindow;
class ImageWindow;
class IMsgWindow;
class IDataManager;
class IPTRLUndoStack;

// Dataset types of the data manager.
enum KoDataType { PipelineDataSetType = 0, ParaSetType = 1, OsgDataSetType = 2 };

class PATROL_EXPORT IPTRLContext
{
public:
    virtual ~IPTRLContext() {}
    virtual void Destroy() = 0;                          // teardown hook
    virtual IDataManager* GetDatasetManager() = 0;
    virtual IDockWindow* GetStationWindow() = 0;          // long-pipeline window
    virtual IDockWindow* GetOilWindow() = 0;
    virtual IDockWindow* GetAVWindow() = 0;               // anomaly table
    virtual IDockWindow* GetEMWindow() = 0;               // layer tree
    virtual ImageWindow* GetImageWindow() = 0;
    virtual QWidget* GetMainWidget() = 0;                 // parent of every message box and dialog
    virtual IPTRLUndoStack* GetUndoStack() = 0;
    virtual void SetMainWidget(QWidget* widget) = 0;
    virtual IMsgWindow* GetMsgWindow() = 0;

    // Null until InitPTRLContext; then the same object for the process.
    static IPTRLContext* Instance() { return KoPTRLContext; }
    // Creates the context once (later calls keep it); always true.
    static bool InitPTRLContext();
    static IPTRLContext* KoPTRLContext;
};

class PATROL_EXPORT IDataset
{
public:
    virtual ~IDataset() {}
    virtual void Destroy() = 0;      // empties the contents; the object stays usable
    virtual KoDataType Type() = 0;
};

class PATROL_EXPORT IDataManager : public QObject
{
    Q_OBJECT
public:
    IDataManager() : QObject(nullptr) {}
    virtual bool CreateDataset(int type) = 0;
    virtual IDataset* GetDataset(int type) = 0;
    virtual bool AddDataset(IDataset* dataset) = 0;
    virtual void DestroyDatasets() = 0;
};

class PATROL_EXPORT IPTRLUndoCommand
{
public:
    IPTRLUndoCommand() = default;
    IPTRLUndoCommand(const IPTRLUndoCommand&) = default;
    IPTRLUndoCommand& operator=(const IPTRLUndoCommand&) = default;
    virtual void undo(bool refresh) = 0;
    virtual void redo(bool refresh) = 0;
    virtual ~IPTRLUndoCommand() {}
    virtual void SetCommandName(std::string& name) { m_name = name; }
    virtual std::string GetCommandName() { return m_name; }

private:
    std::string m_name;
};

// No virtual destructor: a stack is never deleted through it.
class PATROL_EXPORT IPTRLUndoStack
{
public:
    virtual bool canUndo() = 0;
    virtual bool canRedo() = 0;
    virtual void push(IPTRLUndoCommand* command) = 0;  // the stack takes it
    virtual IPTRLUndoCommand* pop() = 0;
    virtual IPTRLUndoCommand* top() = 0;
    virtual IPTRLUndoCommand* next() = 0;
    virtual void clear() = 0;
    virtual int count() = 0;
    virtual int index() = 0;
    virtual IPTRLUndoCommand* command(int position) = 0;
    virtual void undo(int steps) = 0;
    virtual void redo(int steps) = 0;

protected:
    ~IPTRLUndoStack() = default;
};

class PATROL_EXPORT T3dFactory
{
public:
    T3dFactory& operator=(const T3dFactory&) { return *this; }
    // "PTRLenginePTRLContext", "dataManager", "KoUndoStack" and the window
    // names ("StationWindow", "OilWindow", "MsgWindow", "AVWindow",
    // "EMWindow", "ImageWindow"); exact case. Null for other names and for
    // windows whose maker has not been registered.
    static void* Create(const std::string& name);
    // Lets the window layer add the makers of its windows.
    using Maker = void* (*)();
    static void RegisterMaker(const std::string& name, Maker maker);
};

class PATROL_EXPORT DatasetFactory
{
public:
    DatasetFactory& operator=(const DatasetFactory&) { return *this; }
};
