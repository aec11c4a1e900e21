// The single model tool: while its dialog is open every left click on the
// globe puts one copy of the chosen model there ("simplemodel_<n>" under
// the viewer's simple-model group, its footprint centred and its lowest
// point on the clicked point), turned and scaled by the dialog; a change in
// the dialog rebuilds the last model in place with the new values. Each new
// model is announced to the host ("模型_<n>", kind "simpleModel").
#pragma once

#include "AddSimpleModelDlg.h"
#include "DrawTool.h"

#include <QPointer>

namespace sketchpad {

class CAddSimpleModel : public DrawTool
{
    Q_OBJECT
public:
    CAddSimpleModel();
    ~CAddSimpleModel() override;

    void Active() override;
    void Deactive() override;
    void addPoint(const osg::Vec3d& mapPoint) override { AddPoint(mapPoint); }
    void movePoint(const osg::Vec3d&) override {}
    void finish() override;
    void OnMessage(std::string text) override;

    // Places one model at a map point with the dialog's values; false (and
    // nothing placed) without a dialog, model path or readable model.
    virtual bool AddPoint(const osg::Vec3d& mapPoint);

    addSimpleModelDlg* dialog() const { return dlg; }
    int count() const { return modelCount; }

public slots:
    void addSimpleModelFinish();
    void adjustModel();

private:
    // The model node for the dialog's values; null (said to the operator)
    // when the file gives no model.
    osg::ref_ptr<osg::Node> buildModel(const osg::Vec3d& mapPoint, int number);

    int modelCount = 0;
    int registeredCount = -999;
    osg::Vec3d lastPoint;
    bool picking = false;
    QPointer<addSimpleModelDlg> dlg;
};

} // namespace sketchpad
