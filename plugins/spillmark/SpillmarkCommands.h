// The five commands of the oilfield inspection tool bar (group
// "油田管线巡检"). 201 and 202 hand the survey area of the open project to
// the oilfield window; 203 to 205 are registered and do nothing yet. Each
// is also a scene hub handler with the hub's default behaviour.
#pragma once

#include <engine/CommandPlugin.h>

#include <scenehub/CommandHandler.h>

class OilWindow;

namespace spillmark {

// The context's oilfield window; null before the host made it.
OilWindow* oilWindow();

// One command: key, display name, tool tip; group and arrow cursor shared.
class OilCommand : public e3d::CommandPlugin, public CXCommandHandler
{
    Q_OBJECT
public:
    OilCommand(const std::string& key, const std::string& display, const std::string& tip);

protected:
    // Unchecks the command's tool button (when it has one).
    void uncheck();
};

} // namespace spillmark

class CnewMeasureArea : public spillmark::OilCommand
{
    Q_OBJECT
public:
    CnewMeasureArea();
    void Execute() override;
};

class CdeleteMeasureArea : public spillmark::OilCommand
{
    Q_OBJECT
public:
    CdeleteMeasureArea();
    void Execute() override;
};

class CpipeSimulat : public spillmark::OilCommand
{
    Q_OBJECT
public:
    CpipeSimulat();
    void Execute() override {}
};

class Coildrawarea : public spillmark::OilCommand
{
    Q_OBJECT
public:
    Coildrawarea();
    void Execute() override {}
};

class Coildrawpoint : public spillmark::OilCommand
{
    Q_OBJECT
public:
    Coildrawpoint();
    void Execute() override {}
};
