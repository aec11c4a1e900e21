/*
 * Clears flight marks in two stages. Activation does the work a tool has of its own, pushes the
 * tool's text and releases the button, so no tool stays switched on. When that text comes back
 * through OnMessage, the map node's children with the tool's child name are removed.
 */
#include "ClearTools.h"

#include "EmbeddedGlobe.h"

#include <earth/MapNode.h>
#include <scenehub/Scenehub.h>

namespace flightpath {

// Both pointers are kept without copying the strings, which must therefore outlive the tool; the
// literals passed below do.
ClearTool::ClearTool(const Identity& id, const char* text, const char* childName)
    : FlightTool(id), m_text(text), m_childName(childName)
{
}

// Each tool has a different text, so a message pushed by one leaves the children of the others
// alone.
void ClearTool::OnMessage(std::string text)
{
    if (text == m_text)
        removeNamedChildren(mapNode(), m_childName);
}

void ClearTool::pushOwnText()
{
    osgCmd(Name().c_str());
    osgPush(m_text);
}

Cdelete_airtrackarea::Cdelete_airtrackarea()
    : ClearTool({"902 delete_airtrack_area", "航域清空", "清除无人机飞行的航域"}, "deletetrackarea", "Trackarea")
{
}

void Cdelete_airtrackarea::Active()
{
    embeddedGlobe().removeTrack("00001");
    embeddedGlobe().removeTrack("00002");
    pushOwnText();
    setButton(false);
}

Cdelete_airtrackline::Cdelete_airtrackline()
    : ClearTool({"904 delete_airtrack_line", "清空航线", "清除绘制的航线"}, "deletetrackline", "Trackline")
{
}

void Cdelete_airtrackline::Active()
{
    embeddedGlobe().hideSpliceLayer("001", 120.27624973, 36.268387417, 115.1);
    embeddedGlobe().hideSpliceLayer("002", 120.276706917, 36.26874994, 115.105);
    pushOwnText();
    setButton(false);
}

Cdelete_airtrackpoint::Cdelete_airtrackpoint()
    : ClearTool({"906 delete_airtrack_point", "航迹点清除", "清除航迹点"}, "deletetrackpoint", "Trackpoint")
{
}

void Cdelete_airtrackpoint::Active()
{
    setStatbarTip(QString::fromUtf8("清除航迹点"));
    pushOwnText();
    setButton(false);
}

Cdelete_findtrackpoint::Cdelete_findtrackpoint()
    : ClearTool({"908 delete_find_airpoint", "定位点清除", "清除所有定位点"}, "deletefindpoint", "find_point")
{
}

void Cdelete_findtrackpoint::Active()
{
    // Clears the located points rather than adding marks of its own.
    setStatbarTip(QString::fromUtf8("清除所有定位点"));
    pushOwnText();
    setButton(false);
}

} // namespace flightpath
