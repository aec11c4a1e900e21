/*
 * Records camera flights, keeps them in a file and plays them back through a camera manipulator.
 * AnimationRecorder collects viewpoints from the main view's events until the stop text arrives,
 * then looks up the AnimationManager by command name, hands it the record and selects it as the
 * current one. AnimationPlayHandler fetches the same manager when it starts and gives its
 * manipulator a copy of the current record, so a recording or selection has to come before
 * playback. The two frame counters live outside the objects and keep their values between runs.
 */
#include "AnimationTools.h"

#include <engine/IEngineContext.h>
#include <engine/MessageCenter.h>
#include <framekit/myMessageBox.h>
#include <globe/CXViewer.h>

#include <earth/EarthManipulator.h>

#include <osg/Geode>
#include <osgText/Text>
#include <osgViewer/Renderer>
#include <osgViewer/View>

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>

namespace flythrough {

namespace {
// Not reset when playback starts, so a new player may wait up to nine frames for its first
// viewpoint.
int g_playFrames = 0;   // playback's frame counter, shared by every player
int g_recordEvents = 0; // the recorder's event counter
const char* kStartRecording = "开始录制";
const char* kStopRecording = "停止录制:";
} // namespace

AnimationManager::AnimationManager() : FlyTool("626 P_AnimationManager", "动画管理", "动画管理", "路径", "animationManager.png")
{
    // m_file already holds its default here, because members are initialised before the
    // constructor body runs.
    load(m_file);
}

// Replaces the whole list: a file that can't be opened leaves it empty without a message, while a
// decoding failure is reported. m_current is not touched, so an earlier selection outlives a
// reload.
void AnimationManager::load(const QString& file)
{
    m_file = file;
    m_animations.clear();
    QFile in(file);
    std::vector<AnimationRecord> records;
    if (in.open(QIODevice::ReadOnly)) {
        QString why;
        if (!decodeAnimations(in.readAll(), records, &why))
            say(QStringLiteral("动画管理：“%1”已损坏（%2）").arg(file, why));
    }
    for (AnimationRecord& r : records) {
        // The id is the position in the list, whatever id the decoded record carried: the third
        // record gets "2".
        r.id = std::to_string(m_animations.size());
        m_animations.push_back(r);
    }
}

void AnimationManager::Active()
{
    osgCmd("动画管理");
}

void AnimationManager::Deactive()
{
    emit isrun(false);
}

std::string AnimationManager::nameList() const
{
    std::string list;
    for (const AnimationRecord& r : m_animations)
        list += r.name + ",";
    return list;
}

void AnimationManager::InitInstance()
{
    // Two records A and B are reported as "A,B,"; an empty list gives an empty string.
    g_playerManager.OnCallback("动画管理", nameList());
}

// Keeps the record in memory even when the write fails, so it can still be selected and played
// until the next load. The size is read before the push, which makes the id equal the new record's
// index.
void AnimationManager::addAnimation(AnimationRecord record)
{
    record.id = std::to_string(m_animations.size());
    m_animations.push_back(record);
    if (!saveAnimations())
        tell(QStringLiteral("无法写入动画文件“%1”").arg(m_file));
}

// Searches from the newest record back, so the later of two records with the same name wins; the
// recorder relies on this to select what it has just added. An unknown name leaves the selection
// as it was.
void AnimationManager::selectAnimation(const std::string& name)
{
    for (auto it = m_animations.rbegin(); it != m_animations.rend(); ++it)
        if (it->name == name) {
            m_current = *it;
            return;
        }
}

bool AnimationManager::saveAnimations()
{
    // QSaveFile writes to a temporary file and replaces the target at commit(), so a failed open
    // or write leaves the old file intact. The && chain lets commit() run only after a write that
    // did not return -1.
    QSaveFile out(m_file);
    return out.open(QIODevice::WriteOnly) && out.write(encodeAnimations(m_animations)) >= 0 && out.commit();
}

AnimationPlayHandler::MatrixManipulator::MatrixManipulator(const AnimationRecord& record) : m_record(record) {}

// Steps the camera on FRAME events: counts 0, 10, 20, 30 and 40 each take the next viewpoint. Once
// the list is used up, the following frame sets m_next back to 0, so the animation loops. An empty
// record never passes the size test and leaves the matrix alone.
bool AnimationPlayHandler::MatrixManipulator::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter&)
{
    if (ea.getEventType() != osgGA::GUIEventAdapter::FRAME)
        return false;
    // 50 is a multiple of ten, so wrapping to 0 keeps the gap between viewpoints at ten frames.
    if (g_playFrames == 50)
        g_playFrames = 0;
    if (m_next < m_record.viewpoints.size() && g_playFrames % 10 == 0) {
        const AnimationViewpoint& v = m_record.viewpoints[m_next++];
        // lookAt gives a world-to-camera matrix, while m_matrix holds the camera's placement in
        // the world, hence the inversion.
        m_matrix = osg::Matrixd::inverse(osg::Matrixd::lookAt(v.eye, v.centre, v.up));
    } else if (m_next >= m_record.viewpoints.size()) {
        m_next = 0;
    }
    ++g_playFrames;
    return false;
}

AnimationPlayHandler::AnimationPlayHandler() : FlyTool("627 P_AnimationPlay", "播放动画", "播放动画", "路径", "animationManager.png")
{
}

void AnimationPlayHandler::Active()
{
    osgCmd("播放动画");
}

void AnimationPlayHandler::Deactive()
{
    emit isrun(false);
}

void AnimationPlayHandler::InitInstance()
{
    auto* manager = dynamic_cast<AnimationManager*>(e3d::MessageCenter::getCommandFromName(m_managerKey));
    osgViewer::View* view = mainView();
    if (!manager || !view)
        return;
    // The manipulator has its own copy of the record, so a later selection in the manager does not
    // change what is playing. Passing true also sends the view to the manipulator's home position.
    view->setCameraManipulator(new MatrixManipulator(manager->currentAnimation()), true);
}

// Does nothing when the view or the globe's manipulator is absent, or when that manipulator is
// already installed. Passing false keeps the manipulator's own viewpoint instead of sending it
// home.
void endPlayback()
{
    osgViewer::View* view = FlyTool::mainView();
    earth::Util::EarthManipulator* globe = g_pCXviewer ? g_pCXviewer->getEarthManipulator() : nullptr;
    if (view && globe && view->getCameraManipulator() != globe)
        view->setCameraManipulator(globe, false);
}

AnimationRecorder::AnimationRecorder() : FlyTool("628 P_AnimationRecord", "录制动画", "录制动画", "路径", "animationManager.png")
{
}

void AnimationRecorder::Active()
{
    osgPush(kStartRecording);
}

void AnimationRecorder::Deactive()
{
    emit isrun(false);
}

osg::ref_ptr<osg::Camera> AnimationRecorder::createHud()
{
    osg::ref_ptr<osg::Camera> hud = new osg::Camera();
    hud->setRenderer(new osgViewer::Renderer(hud.get()));
    hud->setProjectionResizePolicy(osg::Camera::FIXED);
    hud->setViewport(0, 0, 800, 600);
    // Drawn after the main scene; together with the clear mask of 0 below, this leaves the scene's
    // picture visible behind the caption.
    hud->setRenderOrder(osg::Camera::POST_RENDER, 10);
    // The caption is laid out in 1280 by 1024 units and mapped to 800 by 600 pixels, so position
    // (10, 10) lands near pixel (6, 6) from the lower left corner.
    hud->setProjectionMatrix(osg::Matrixd::ortho2D(0, 1280, 0, 1024));
    // An absolute frame ignores the transforms above this camera, which pins the text to the
    // window while the globe moves.
    hud->setReferenceFrame(osg::Transform::ABSOLUTE_RF);
    hud->setViewMatrix(osg::Matrixd::identity());
    hud->setClearMask(0);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode();
    geode->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    // The depth buffer is not cleared for this camera, so with the test on, nearer scenery could
    // hide the text.
    geode->getOrCreateStateSet()->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
    osg::ref_ptr<osgText::Text> text = new osgText::Text();
    text->setFont("fonts/times.ttf");
    text->setText("Recording");
    text->setPosition(osg::Vec3(10, 10, 0));
    text->setColor(osg::Vec4(1, 0, 0, 1));
    geode->addDrawable(text.get());
    hud->addChild(geode.get());
    return hud;
}

// Switches recording on and off by the text's prefix and ignores other texts. The start empties
// the viewpoints, puts up the caption and registers this object for the view's events; the stop
// takes down the caption, files the record and unregisters.
void AnimationRecorder::OnMessage(std::string text)
{
    osg::Group* scene = m_scene.valid() ? m_scene.get() : (g_pCXviewer ? g_pCXviewer->getScene() : nullptr);
    osgViewer::View* view = mainView();
    const std::string stop(kStopRecording);
    if (text.compare(0, std::string(kStartRecording).size(), kStartRecording) == 0) {
        m_record.viewpoints.clear();
        if (m_hud.valid() && scene) // a second start replaces the caption
            scene->removeChild(m_hud.get());
        m_hud = createHud();
        if (view) {
            // Removing first keeps the handler registered once; after a second start each event
            // would otherwise arrive twice and advance the counter twice.
            view->removeEventHandler(this);
            view->addEventHandler(this);
        }
        if (scene)
            scene->addChild(m_hud.get());
    } else if (text.compare(0, stop.size(), stop) == 0) {
        if (m_hud.valid() && scene)
            scene->removeChild(m_hud.get());
        m_hud = nullptr;
        // What follows the prefix is the name: "停止录制:abc" gives "abc". Both lengths are in bytes,
        // so the multi-byte prefix is cut off whole.
        m_record.name = text.substr(stop.size());
        if (auto* manager = dynamic_cast<AnimationManager*>(e3d::MessageCenter::getCommandFromName(m_managerKey))) {
            manager->addAnimation(m_record);
            manager->selectAnimation(m_record.name);
        }
        if (view)
            view->removeEventHandler(this);
    }
}

// The counter advances on every event, not just on frames, and a sample needs a FRAME event at a
// count divisible by ten. Mouse and key events therefore shift which frames are sampled.
bool AnimationRecorder::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter&)
{
    if (g_recordEvents == 50)
        g_recordEvents = 0;
    osgViewer::View* view = mainView();
    if (ea.getEventType() == osgGA::GUIEventAdapter::FRAME && g_recordEvents % 10 == 0 && view) {
        AnimationViewpoint v;
        // The look distance of 1.0 puts centre one unit ahead of the eye; playback needs it only
        // for the view direction.
        view->getCamera()->getViewMatrixAsLookAt(v.eye, v.centre, v.up, 1.0);
        m_record.viewpoints.push_back(v);
    }
    ++g_recordEvents;
    return false;
}

// Cancelling the dialog or leaving the name empty pushes nothing, so the recording stays on and
// this can be called again. The actual stop happens in OnMessage when the pushed text arrives.
void AnimationRecorder::stopRecording()
{
    QWidget* parent = e3d::IEngineContext::Instance() ? e3d::IEngineContext::Instance()->GetMainWindow() : nullptr;
    AnimationSaveDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString name = dialog.animationName();
    if (name.isEmpty()) {
        myMessageBox::showMyMessageBox(parent, QStringLiteral("提示"), QStringLiteral("请输入动画名称"), MsgWarning,
                                       MsgButtonOk, true);
        return;
    }
    osgPush((kStopRecording + name.toStdString()).c_str());
}

AnimationSaveDialog::AnimationSaveDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("AnimationSaveDialog");
    setWindowTitle(QStringLiteral("动画保存"));
    setFixedSize(270, 90);
    auto* top = new QWidget(this);
    top->setObjectName("widget");
    top->setGeometry(20, 20, 231, 22);
    auto* row = new QHBoxLayout(top);
    row->setObjectName("horizontalLayout");
    row->setSpacing(6);
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("动画名："), top);
    label->setObjectName("label");
    lineEdit = new QLineEdit(top);
    lineEdit->setObjectName("lineEdit");
    label->setBuddy(lineEdit);
    row->addWidget(label);
    row->addWidget(lineEdit);
    auto* bottom = new QWidget(this);
    bottom->setObjectName("widget1");
    bottom->setGeometry(95, 50, 158, 25);
    auto* buttons = new QHBoxLayout(bottom);
    buttons->setObjectName("horizontalLayout_2");
    buttons->setSpacing(6);
    buttons->setContentsMargins(0, 0, 0, 0);
    okBtn = new QPushButton(QStringLiteral("确定"), bottom);
    okBtn->setObjectName("okBtn");
    cancelBtn = new QPushButton(QStringLiteral("取消"), bottom);
    cancelBtn->setObjectName("cancelBtn");
    buttons->addWidget(okBtn);
    buttons->addWidget(cancelBtn);
    // Has to follow the creation and naming of the buttons: it matches object names to slots, so
    // okBtn's clicked signal reaches on_okBtn_clicked and cancelBtn's reaches
    // on_cancelBtn_clicked.
    QMetaObject::connectSlotsByName(this);
}

QString AnimationSaveDialog::animationName() const
{
    return lineEdit->text();
}

} // namespace flythrough
