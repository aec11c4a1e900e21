// The view photographer of the thematic map: a right press in the 3D view
// hides the viewpoint read-outs ("earthlabel") and the rectangle outline
// ("MapCaptureLine") and writes the next drawn frame to "captureMap.png"
// in the working folder.
#pragma once

#include <osgViewer/View>
#include <osgViewer/ViewerEventHandlers>

#include <atomic>
#include <string>

class CscreenCapture : public osgViewer::ScreenCaptureHandler
{
public:
    // Writes each captured frame to one file, overwriting it.
    class WriteToImageFile : public osgViewer::ScreenCaptureHandler::CaptureOperation
    {
    public:
        WriteToImageFile(const std::string& fileName, const std::string& extension, int savePolicy);
        void operator()(const osg::Image& image, const unsigned int contextId) override;
        // Frames written so far (any thread).
        unsigned written() const { return m_written; }

    private:
        std::atomic<unsigned> m_written{0};
        std::string m_fileName;
        std::string m_extension;
        int m_savePolicy;
    };

    // With no operation the frames go to "captureMap.png".
    CscreenCapture(CaptureOperation* operation, int frames);

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    // Frames its own operation has written (0 with another operation).
    unsigned written() const;
    // Gives the view's camera its earlier draw callback back.
    void detach(osgViewer::View* view);

private:
    // Reads the main camera's frame back after it is drawn, when asked.
    class FrameGrab;
    osg::ref_ptr<FrameGrab> m_grab;
    osg::ref_ptr<CaptureOperation> m_operation;
};
