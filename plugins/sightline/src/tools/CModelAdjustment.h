// 模型调整 ("743 p_ModelAdjustment"): a left click picks a building model;
// the dialog's controls send "ModelAdjust:<word>[;value]" texts that move,
// raise, turn and scale it; "SaveChange" writes it to the object database,
// "Cancel" puts it back.
#pragma once

#include "ModelAdjustmentDialog.h"

#include <engine/Gizmo.h>
#include <globe/ObjManager.h>
#include <scenehub/CommandHandler.h>

#include <QPointer>

namespace sightline {

// Edits one model at a time, driven by messages rather than by direct calls from its dialog. The
// public edit methods change the working copy and are meant to run between beginEdit and a save or
// cancel, since OnMessage calls them only in that state.
class CModelAdjustment : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    CModelAdjustment();
    ~CModelAdjustment() override;

    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;

    virtual void Redo() {}
    virtual void Undo() {}
    virtual void SaveChange();
    // The four moves pass whole steps east and north; move() turns them into degrees.
    virtual void LeftMove() { move(-1, 0); }
    virtual void RightMove() { move(1, 0); }
    virtual void UpMove() { move(0, 1); }
    virtual void DownMove() { move(0, -1); }
    virtual void ChangeHeightValue(double v);
    virtual void ChangeAngle(double v);
    virtual void ChangeHeight(double v);
    virtual void ChangeWidth(double v);
    // Length has no scaling of its own: it sets the width to the same factor.
    virtual void ChangeLength(double v) { ChangeLengthAndWidth(v); }
    virtual void ChangeLengthAndWidth(double v);
    virtual void ChangeOverallScale(double v);

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void OnMessage(std::string text) override;
    void InitInstance() override;
    void ExitInstance() override;

    // Starts editing a placement (what a pick does).
    void beginEdit(const OBJManage::modeData& placement);
    // 0 before a pick, 1 while editing, 3 after a save or cancel.
    int state() const { return m_state; }
    ModelAdjustmentDialog* dialog() const { return m_dialog; }

public slots:
    void slotModelVerticalChange(int v);
    void slotModelOrientationChange(int v);
    void slotMoveToUp();
    void slotMoveToDown();
    void slotMoveToRight();
    void slotMoveToLeft();
    void slotModelLengthChange();
    void slotModelWidthChange();
    void slotModelHightChange(int v);
    void slotModelOverallChange(int v);
    void slotSaveModel();
    void slotCloseDialog();

private:
    void move(int east, int north);
    void apply();
    void endEdit();
    void keepBottom(const osg::Vec3d& scale);
    void push(const QString& word);

    long long m_modelId = 0;
    // The placement "Cancel" returns to and the base for height and angle offsets; replaced only
    // by a new edit or a successful save.
    OBJManage::modeData m_savedData;
    // The working copy that apply() sends to the model.
    OBJManage::modeData m_editData;
    double m_value = 0;
    // Length of one move in metres.
    double m_step = 10.0;
    int m_state = 0;
    // Becomes null by itself when the window is destroyed, so the slots can test it.
    QPointer<ModelAdjustmentDialog> m_dialog;
};

} // namespace sightline
