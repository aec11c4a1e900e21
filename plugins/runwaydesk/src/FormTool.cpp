#include "FormTool.h"

FormTool::FormTool(const std::string& key, const std::string& display, const std::string& tip,
                   const QString& iconFile, const std::string& hubName, const QString& statusText,
                   std::function<QWidget*()> makeForm)
    : e3d::Gizmo(key), m_hubName(hubName), m_statusText(statusText), m_makeForm(std::move(makeForm))
{
    name = display;
    toolTip = tip;
    commandType = "机场管理";
    icon = QIcon(":/Runwaydesk/images/" + iconFile);
}

// The framework destroys its tools when the host shuts down: an open form
// goes with its tool, so that no top-level window outlives the host's.
FormTool::~FormTool()
{
    delete m_form.data();
}

void FormTool::Active()
{
    osgCmd(m_hubName.c_str());
    setStatbarTip(m_statusText);
    if (m_form)
        return;
    m_form = m_makeForm();
    if (m_form)
        m_form->show();
}

void FormTool::Deactive()
{
    emit isrun(false);
    delete m_form.data();
    m_form = nullptr;
}
