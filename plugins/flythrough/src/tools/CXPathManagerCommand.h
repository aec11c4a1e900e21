// "630 P_PathManager" 路径管理: lists the stored paths in the path manager
// dialog and carries out its texts: set current (the path's curve shown),
// clear current, rename, delete. It never becomes the hub's current
// handler; the hub hands it every pushed text.
#pragma once

#include "FlyTool.h"

namespace flythrough {

class CXPathManagerCommand : public FlyTool
{
    Q_OBJECT
public:
    CXPathManagerCommand();
    void Active() override;
    void Deactive() override;
    void InitInstance() override;
    void OnMessage(std::string text) override;

signals:
    void sendManagerDialog(QString param);

public slots:
    void getManagerDialog(QString list);
};

} // namespace flythrough
