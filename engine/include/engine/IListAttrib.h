// Data-list signals. Nothing implements them: the factory gives null for
// "ListAttrib", so IEngineContext::GetListAttrib() is null.
#pragma once

#include <engine/EngineExport.h>

#include <QObject>

namespace e3d {

class ENGINE_EXPORT IListAttrib : public QObject
{
    Q_OBJECT
public:
    IListAttrib();
    ~IListAttrib() override;

signals:
    void addmdb();
    void change3d();
    void select();
    void startprocess();
    void midprocess(int percent);
    void endprocess();
    void changeImgStruct();
    void addModels();
    void add4D();
    void addosg();
    void adddem();
    void adddsm();
    void adddom();
    void delloadeddata();
};

} // namespace e3d
