// The four clearing tools. Each acts at activation and, on its own pushed
// text, removes the map node's direct children of one name:
//   "航域清空"   tracks "00001" and "00002" of the embedded globe; "Trackarea"
//   "清空航线"   hides the spliced layers "001" and "002"; "Trackline"
//   "航迹点清除" "Trackpoint"
//   "定位点清除" "find_point"
#pragma once

#include "FlightTool.h"

namespace flightpath {

class ClearTool : public FlightTool
{
public:
    ClearTool(const Identity& id, const char* text, const char* childName);

    void Deactive() override { setButton(false); }
    void OnMessage(std::string text) override;

protected:
    // Makes this handler current and pushes its text.
    void pushOwnText();

private:
    const char* m_text;
    const char* m_childName;
};

class Cdelete_airtrackarea : public ClearTool
{
public:
    Cdelete_airtrackarea();
    void Active() override;
};

class Cdelete_airtrackline : public ClearTool
{
public:
    Cdelete_airtrackline();
    void Active() override;
};

class Cdelete_airtrackpoint : public ClearTool
{
public:
    Cdelete_airtrackpoint();
    void Active() override;
};

class Cdelete_findtrackpoint : public ClearTool
{
public:
    Cdelete_findtrackpoint();
    void Active() override;
};

} // namespace flightpath
