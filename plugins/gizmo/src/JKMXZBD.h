// "371 p_JKMXZBJS" 机场净空计算: opens the clearance model form and puts the
// model it builds into the globe's clearance group (on the frame thread).
#pragma once

#include <engine/Gizmo.h>
#include <scenehub/CommandHandler.h>

#include <osg/MatrixTransform>
#include <osg/ref_ptr>

#include <QPointer>

#include <mutex>

#include "jkmx_gl.h"

class JKMXZBD : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    JKMXZBD();
    ~JKMXZBD() override;

    void Active() override;
    void Deactive() override;
    void InitInstance() override {}
    void ExitInstance() override {}
    void OnMessage(std::string text) override;

    jkmx_gl* form() const { return m_form; }

public slots:
    void slotCreateJK(osg::MatrixTransform* model);

private:
    QPointer<jkmx_gl> m_form;
    std::mutex m_lock;
    osg::ref_ptr<osg::MatrixTransform> m_model;
};
