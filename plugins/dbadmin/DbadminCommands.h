// The two commands of the "数据库" tool bar group: "数据库管理" (databases
// of the inspection server) and "用户管理" (its accounts). Each runs its
// dialog modally and unchecks its button afterwards; each is also a scene
// hub handler with the hub's default behaviour.
#pragma once

#include <engine/CommandPlugin.h>

#include <scenehub/CommandHandler.h>

class CmanageDB : public e3d::CommandPlugin, public CXCommandHandler
{
    Q_OBJECT
public:
    CmanageDB();
    void Execute() override;
};

class CmanageUser : public e3d::CommandPlugin, public CXCommandHandler
{
    Q_OBJECT
public:
    CmanageUser();
    void Execute() override;
};
