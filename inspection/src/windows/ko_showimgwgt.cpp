/*
 * Shows the orthophotos of the chosen station items in numbered tabs, two to a tab, with zoom,
 * focus and size controls acting from above them. SetItems only stores the input; Reload clears
 * the old views and, if showing is on, ShowImages builds a hidden view per usable item and hands
 * their states to a worker thread. A nested event loop keeps the window alive meanwhile, and
 * OnShowImg draws results as they arrive. While m_reader is set, views must neither be added nor
 * deleted, because the worker writes into them; Reload and ClearImages therefore leave them alone.
 */
#include "patrolcore/ko_showimgwgt.h"

#include "patrolcore/KoTreeWindow.h"
#include "patrolcore/IPTRLContext.h"
#include "patrolcore/InspectionServices.h"
#include "patrolcore/ParaSet.h"
#include "patrolcore/Workers.h"
#include "patrolcore/Zoom_ImgView.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// Whether the long-pipeline window shows the observation's orthophoto
// layer (StationWindow::IsDsmChecked). The station window is not part of
// this unit; until it is wired in, no layer counts as shown.
bool stationWindowShowsDom(const Ko_StationItem& item)
{
    IPTRLContext* ctx = IPTRLContext::Instance();
    auto* station = ctx ? dynamic_cast<KoTreeWindow*>(ctx->GetStationWindow()) : nullptr;
    return station && station->IsDsmChecked(item);
}

} // namespace

int ko_showimgwgt::MaxHalfSize()
{
    // Worked out once, on the first call, and kept. A limit of 16384 gives 8192, since a view
    // extends half its size to either side; 0 means no OpenGL context could be made. The first
    // call belongs on the GUI thread, where an offscreen surface has to be created.
    static const int half = [] {
        QOffscreenSurface surface;
        surface.create();
        QOpenGLContext context;
        if (!context.create() || !context.makeCurrent(&surface))
            return 0;
        GLint size = 0;
        context.functions()->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
        context.doneCurrent();
        return int(size / 2);
    }();
    return half;
}

ko_showimgwgt::ko_showimgwgt(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("ko_showimgwgt"));
    auto* controls = new QWidget(this);
    controls->setObjectName(QStringLiteral("layoutWidget"));
    auto* grid = new QGridLayout(controls);
    grid->setSpacing(6);
    grid->setContentsMargins(0, 0, 0, 0);
    m_slider = new QSlider(Qt::Horizontal, controls);
    m_slider->setObjectName(QStringLiteral("horizontalSlider_scale"));
    m_halfSize = new QSpinBox(controls);
    m_halfSize->setObjectName(QStringLiteral("spinBox_imgscale"));
    m_halfSize->setRange(100, 9999);
    m_halfSize->setSingleStep(100);
    // Set before valueChanged is connected, so building the window doesn't overwrite the stored
    // zoomHalfSize with 500.
    m_halfSize->setValue(500);
    m_magnfy = new QPushButton(tr("放大"), controls);
    m_shrink = new QPushButton(tr("缩小"), controls);
    m_focus = new QPushButton(tr("聚焦"), controls);
    m_multi = new QCheckBox(tr("显示多期数据"), controls);
    grid->addWidget(new QLabel(tr("缩放比例"), controls), 0, 0);
    grid->addWidget(m_slider, 0, 1, 1, 2);
    grid->addWidget(new QLabel(tr("尺寸"), controls), 0, 5);
    grid->addWidget(m_halfSize, 0, 6);
    grid->addWidget(m_magnfy, 1, 0, 1, 2);
    grid->addWidget(m_shrink, 1, 2);
    grid->addWidget(m_focus, 1, 3);
    grid->addWidget(m_multi, 1, 5, 1, 2);

    auto* outer = new QGridLayout(this);
    outer->setSpacing(6);
    outer->setContentsMargins(2, 2, 2, 2);
    outer->addWidget(controls, 0, 0);
    m_tabs = new QTabWidget(this);
    outer->addWidget(m_tabs, 1, 0);
    outer->setRowStretch(1, 1);

    connect(m_magnfy, &QPushButton::clicked, this, &ko_showimgwgt::Onmagnfy);
    connect(m_shrink, &QPushButton::clicked, this, &ko_showimgwgt::Onshrink);
    connect(m_slider, &QSlider::valueChanged, this, &ko_showimgwgt::OnChangeScale);
    connect(m_focus, &QPushButton::clicked, this, &ko_showimgwgt::Onfocus);
    connect(m_multi, &QCheckBox::stateChanged, this, &ko_showimgwgt::OnChangeMuiView);
    connect(m_halfSize, QOverload<int>::of(&QSpinBox::valueChanged), this, &ko_showimgwgt::OnChangeImgscale);
    m_slider->setRange(0, 30);
    m_slider->setValue(0);
    m_slider->setSingleStep(1);
}

ko_showimgwgt::~ko_showimgwgt()
{
    // The views are children and go after this body: the reader that
    // writes into them is joined first.
    if (m_reader) {
        // The loop runs in ShowImages further down the call stack; it has to end so that
        // ShowImages can return once this object is gone.
        if (m_loop)
            m_loop->quit();
        StopReading();
    }
}

void ko_showimgwgt::SetItems(const std::vector<Ko_StationItem>& items, bool setCurrent,
                             const Ko_StationItem& current, const SdiffData& patch)
{
    // The list is replaced on each call, the current item and its patch only with setCurrent.
    // Nothing is redrawn until Reload.
    m_items = items;
    if (setCurrent) {
        m_current = current;
        m_patch = patch;
    }
}

void ko_showimgwgt::StopReading()
{
    if (!m_reader)
        return;
    m_reader->stopThread();
    m_reader->wait();
}

void ko_showimgwgt::QuitReading()
{
    if (m_loop)
        m_loop->quit();
}

void ko_showimgwgt::ClearImages()
{
    // If the slider moves, this also reaches the views through OnChangeScale, so it comes before
    // they are deleted.
    m_slider->setValue(0);
    if (m_reader)
        return;
    std::vector<Zoom_ImgView*> views;
    // m_views is emptied first, so no slot can reach a view that is being deleted. Views go before
    // the tab pages: a shown view is a child of its page and would otherwise be deleted twice.
    views.swap(m_views);
    for (Zoom_ImgView* view : views) {
        view->clear();
        std::unique_ptr<Zoom_ImgView> gone(view);
    }
    while (m_tabs->count() > 0) {
        std::unique_ptr<QWidget> page(m_tabs->widget(0));
        // removeTab doesn't delete the page; the unique_ptr does that at the end of the pass.
        m_tabs->removeTab(0);
    }
}

void ko_showimgwgt::Reload()
{
    if (m_reader)
        return;
    ClearImages();
    if (m_show)
        ShowImages();
}

bool ko_showimgwgt::chosen(Ko_StationItem& item) const
{
    if (m_multiView != 0)
        return true;
    return item.obdata == m_current.obdata || item.obdata == m_current.comparedata || stationWindowShowsDom(item);
}

void ko_showimgwgt::ShowImages()
{
    QStringList missing;
    for (size_t i = 0; i < m_items.size(); ++i) {
        Ko_StationItem& item = m_items[i];
        if (!chosen(item))
            continue;
        if (!QFileInfo(QString::fromStdString(item.dom.path)).isFile()) {
            if (!item.dom.path.empty())  // an observation without orthophoto has nothing to tell
                missing << QString::fromStdString(item.dom.path);
            continue;
        }
        if (!item.readdom())
            continue;
        auto* view = new Zoom_ImgView(this);
        view->hide();
        // i is the position in m_items. Skipped items make it differ from the view's position in
        // m_views.
        view->SetView(item, m_patch, int(i));
        m_views.push_back(view);
    }

    if (!missing.isEmpty()) {
        IPTRLContext* context = IPTRLContext::Instance();
        ptrl::ShowMessageBox(context ? context->GetMainWidget() : nullptr, "提示",
                             ("正射影像不存在：\n" + missing.join('\n')).toStdString(), ptrl::Warning,
                             ptrl::OkButton);
    }

    std::vector<ZoomViewState*> states;
    for (Zoom_ImgView* view : m_views)
        states.push_back(&view->state());
    // Events run inside the loop below, so this widget may be deleted there; alive then turns
    // null.
    QPointer<ko_showimgwgt> alive(this);
    {
        QEventLoop loop;
        ReadImage_Thread reader(states);
        // Fetched here, on the GUI thread and before the worker starts.
        reader.m_maxHalfSize = MaxHalfSize();
        m_reader = &reader;
        m_loop = &loop;
        connect(&reader, &QThread::finished, &loop, &QEventLoop::quit);
        connect(&reader, &ReadImage_Thread::sent_result, this, &ko_showimgwgt::OnShowImg);
        reader.start(QThread::InheritPriority);
        loop.exec();
        // QuitReading can end the loop while the thread still runs, and a running QThread must not
        // be destroyed.
        reader.wait();
        // No member may be touched after the widget is gone; its destructor has already joined the
        // reader.
        if (!alive)
            return;
        m_reader = nullptr;
        m_loop = nullptr;
    }

    // Each view's index is its position in the view list.
    std::vector<Zoom_ImgView*> shown;
    for (Zoom_ImgView* view : m_views)
        if (view->hasContent())
            shown.push_back(view);
    // Five views with content give the tabs 1, 2 and 3, the last holding one view. Views without
    // content stay hidden but remain in m_views until ClearImages.
    for (size_t k = 0; k < shown.size(); k += 2) {
        auto* page = new QWidget;
        m_tabs->addTab(page, QString());
        m_tabs->setTabText(m_tabs->count() - 1, QString::number(k / 2 + 1));
        auto* box = new QVBoxLayout(page);
        for (size_t j = k; j < std::min(k + 2, shown.size()); ++j) {
            box->addWidget(shown[j]);
            shown[j]->show();
        }
    }
}

void ko_showimgwgt::Onmagnfy()
{
    for (Zoom_ImgView* view : m_views)
        view->magnfy();
}

void ko_showimgwgt::Onshrink()
{
    for (Zoom_ImgView* view : m_views)
        view->shrink();
}

void ko_showimgwgt::OnChangeScale(int level)
{
    for (Zoom_ImgView* view : m_views)
        view->changescale(level);
}

void ko_showimgwgt::Onfocus()
{
    for (Zoom_ImgView* view : m_views)
        view->focus();
    // A slider standing elsewhere emits valueChanged here, so the views get level 13 after their
    // focus call.
    m_slider->setValue(13);
}

void ko_showimgwgt::OnChangeMuiView(int state)
{
    m_multiView = state;
    Reload();
}

void ko_showimgwgt::OnChangeShowView(bool on)
{
    m_show = on;
    Reload();
}

void ko_showimgwgt::OnShowImg(bool read, int index)
{
    // index counts in m_views. A result still queued after QuitReading may arrive when the views
    // have gone, hence the range check.
    if (read && index >= 0 && size_t(index) < m_views.size())
        m_views[size_t(index)]->DrawView();
}

void ko_showimgwgt::OnChangeImgscale(int value)
{
    // Only the parameter is stored; the present views aren't redrawn. Without a current ParaSet
    // the value is dropped.
    if (ParaSet* para = ParaSet::Current())
        para->para.zoomHalfSize = value;
}
