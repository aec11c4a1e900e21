// A plug-in's control: an object a plug-in registers with the hub
// (g_playerManager.RegisterCtrl) so that others can find it by name in
// g_playerManager.m_controls and hand it texts.
#pragma once

#include <string>

#ifndef SCENEHUB_EXPORT
#define SCENEHUB_EXPORT __attribute__((visibility("default")))
#endif

class SCENEHUB_EXPORT CXControl
{
public:
    virtual ~CXControl();
    // Called once by the hub after the globe's main view exists and before
    // any text reaches the control: at RegisterCtrl when the view exists
    // already, else when the hub meets the view.
    virtual void setUp() = 0;
    // Texts for the control; the defaults take nothing (false).
    virtual bool DoPipeLineThings(std::string text);
    virtual bool DoKmlPipeLineThings(void* points, std::string text);
    virtual bool DoRemoveKmlPipeLineThings(std::string text);

    std::string m_name;
};
