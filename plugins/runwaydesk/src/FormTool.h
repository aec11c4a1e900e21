// A Runwaydesk tool: activating it opens its form as a modeless top-level
// window (unless one is still open, while the tool was paused);
// deactivating it unchecks its button and deletes that form.
#pragma once

#include <engine/Gizmo.h>
#include <scenehub/CommandHandler.h>

#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <functional>

class FormTool : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    // `makeForm` builds the form (no parent); it may give null.
    FormTool(const std::string& key, const std::string& display, const std::string& tip, const QString& iconFile,
             const std::string& hubName, const QString& statusText, std::function<QWidget*()> makeForm);
    ~FormTool() override;

    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;
    void InitInstance() override {}
    void ExitInstance() override {}

    QWidget* form() const { return m_form; }

private:
    QPointer<QWidget> m_form;
    std::string m_hubName;
    QString m_statusText;
    std::function<QWidget*()> m_makeForm;
};
