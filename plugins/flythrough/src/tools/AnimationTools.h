// View animations (no entry creates these tools; a host or another entry
// registers them): AnimationManager "626 P_AnimationManager" 动画管理 keeps
// the animations of "test.xml" and reports their names to the host;
// AnimationPlayHandler (hub name 播放动画) plays the current one with its
// MatrixManipulator, a viewpoint every tenth frame; endPlayback gives the
// globe its earth manipulator back; AnimationRecorder samples the main
// camera every tenth frame between "开始录制" and "停止录制:<name>" under a
// red "Recording" caption.
#pragma once

#include "AnimationFile.h"
#include "FlyTool.h"

#include <osg/Camera>
#include <osgGA/CameraManipulator>

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace flythrough {

class AnimationManager : public FlyTool
{
    Q_OBJECT
public:
    AnimationManager();
    void Active() override;
    void Deactive() override;
    void InitInstance() override;

    void addAnimation(AnimationRecord record);
    void selectAnimation(const std::string& name);
    AnimationRecord currentAnimation() const { return m_current; }
    const std::vector<AnimationRecord>& animations() const { return m_animations; }
    // Writes "test.xml" in one atomic replacement; false when it could not.
    bool saveAnimations();
    // The names, each followed by "," (what InitInstance reports).
    std::string nameList() const;
    // Where the file lives (default "test.xml" in the current folder);
    // loads it (the ids renumbered 0, 1, …) without writing it.
    void load(const QString& file);

    std::string m_managerKey = "626 P_AnimationManager";

private:
    QString m_file = QStringLiteral("test.xml");
    std::vector<AnimationRecord> m_animations;
    AnimationRecord m_current;
};

class AnimationPlayHandler : public FlyTool
{
    Q_OBJECT
public:
    class MatrixManipulator : public osgGA::CameraManipulator
    {
    public:
        explicit MatrixManipulator(const AnimationRecord& record);
        void setByMatrix(const osg::Matrixd& m) override { m_matrix = m; }
        void setByInverseMatrix(const osg::Matrixd& m) override { m_matrix = osg::Matrixd::inverse(m); }
        osg::Matrixd getMatrix() const override { return m_matrix; }
        osg::Matrixd getInverseMatrix() const override { return osg::Matrixd::inverse(m_matrix); }
        bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;

    private:
        AnimationRecord m_record;
        osg::Matrixd m_matrix;
        size_t m_next = 0;
    };

    AnimationPlayHandler();
    void Active() override;
    void Deactive() override;
    void InitInstance() override;
    std::string m_managerKey = "626 P_AnimationManager";
};

// Puts an earth manipulator back on the main view after playback.
void endPlayback();

class AnimationRecorder : public FlyTool
{
    Q_OBJECT
public:
    AnimationRecorder();
    void Active() override;
    void Deactive() override;
    void OnMessage(std::string text) override;
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    static osg::ref_ptr<osg::Camera> createHud();
    // Asks for the animation's name and pushes the stop text.
    void stopRecording();

    std::string m_managerKey = "626 P_AnimationManager";
    AnimationRecord m_record;
    osg::ref_ptr<osg::Camera> m_hud;
    // Where the caption goes (default: the viewer's scene group).
    osg::ref_ptr<osg::Group> m_scene;
};

class AnimationSaveDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AnimationSaveDialog(QWidget* parent);
    QString animationName() const;
    QLineEdit* lineEdit;
    QPushButton* okBtn;
    QPushButton* cancelBtn;

public slots:
    void on_okBtn_clicked() { accept(); }
    void on_cancelBtn_clicked() { reject(); }
};

} // namespace flythrough
