// The thematic-map tool "专题地图" (key "801 p_CREATEMAP"): opens the layout
// dialog; its "底图" button turns the view straight down and lets the user
// mark a rectangle with two left clicks; a right click captures the frame
// and hands the rectangle to the dialog (AddMap).
#pragma once

#include <engine/Gizmo.h>

#include <scenehub/CommandHandler.h>

#include <earth/Feature.h>
#include <earth/FeatureNode.h>
#include <earth/Style.h>

#include <osg/Group>
#include <osg/ref_ptr>

#include <QPointer>

#include <atomic>

class CreateMapDialog;
class CscreenCapture;

class CCreateMap : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    CCreateMap();
    ~CCreateMap() override;

    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void InitInstance() override;
    void ExitInstance() override;

signals:
    void AddMap(double, double, double, double, double, double, double, double, double, double);

public slots:
    void isStartHandler();

private:
    // Nearest hit under a window position (y upward); false for none.
    bool pickAt(osgViewer::View* view, double x, double y, osg::Vec3d* world) const;
    bool pickSides(osgViewer::View* view);
    void drawOutline();
    void resetOutline();
    void showHidden();
    // Hands the rectangle to the dialog once the frame of the right press
    // is on disk.
    void confirmWhenCaptured();

    osg::ref_ptr<CscreenCapture> m_captureHandler;
    QPointer<CreateMapDialog> m_dialog;
    int m_pickState = 0;
    osg::Vec3d m_firstPick, m_secondPick, m_sideCorner1, m_sideCorner2;
    osg::ref_ptr<osg::Group> m_outlineGroup;
    osg::NodePath m_pickPath;
    double m_pressX = 0, m_pressY = 0, m_firstX = 0, m_firstY = 0, m_secondX = 0, m_secondY = 0;
    std::atomic<bool> m_picking{false};
    earth::Symbology::Style m_outlineStyle;
    osg::ref_ptr<earth::Features::Feature> m_outlineFeature;
    osg::ref_ptr<earth::Annotation::FeatureNode> m_outlineNode;
    bool m_helpAdded = false;
    bool m_confirmPending = false;
    bool m_flipY = false;
    double m_yExtent = 0.0;
    unsigned m_capturesAtPress = 0;
};
