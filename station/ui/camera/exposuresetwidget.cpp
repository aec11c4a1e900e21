/*
 * Shows a gain and an exposure time slider per band and sends the values of the column the user
 * has just operated. Column 0 stands for all bands, 1 to 5 for single bands, and 6 for RGB or a
 * sixth band. Sending hangs on mouse and wheel events in eventFilter(), not on valueChanged, so
 * values set by code move sliders and read-outs without reaching the camera. updateExposureInfo()
 * sets the camera, its bands and the visible columns; call it before setEditEnabled(), which skips
 * hidden columns.
 */
#include "exposuresetwidget.h"

#include "skylookhub/cmyserver.h"
#include "public.h"

#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

namespace {
// Slider units, which are tenths of what is displayed: 40 reads as 4.0 and 150 as 15.0.
constexpr int kGainStart = 40, kTimeStart = 150;
const char* kTextStyle = "font-family:'微软雅黑';font-size:16px;";
// Seven columns of two read-outs share the panel's width (a third of a
// 1600 px screen): their text is smaller and they keep no margins.
const char* kColumnTextStyle = "font-family:'微软雅黑';font-size:13px;";
const char* kSliderStyle = "QSlider::handle:vertical{width:14px;height:14px;margin:0 -5px;border-radius:7px;"
                           "background:#399D2B;}";

QFrame* rule(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QLabel* centred(QWidget* parent, const QString& text, const QString& name)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(kColumnTextStyle);
    return l;
}

QString tenths(int value)
{
    return QString::number(value / 10.0, 'f', 1);
}
} // namespace

ExposureSetWidget::ExposureSetWidget(QWidget* parent) : QWidget(parent)
{
    resize(680, 356);
    // The panel lies over the page buttons: it paints its own background.
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    setStyleSheet("ExposureSetWidget{background:#FAFAFA;}");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(rule(this));
    auto* title = new QLabel(QStringLiteral("  手动曝光"), this);
    title->setObjectName("label_3");
    title->setStyleSheet(QString(kTextStyle) + "font-weight:bold;");
    outer->addWidget(title);
    outer->addWidget(rule(this));
    auto* row = new QHBoxLayout;
    row->setSpacing(3);
    row->setContentsMargins(0, 0, 0, 20);
    outer->addLayout(row);
    outer->addWidget(rule(this));

    struct Names { const char* box; const char* gain; const char* gainValue; const char* time; const char* timeValue;
                   const char* caption; const char* text; };
    // The order fixes the column indexes used everywhere below. The 555nm captions are only
    // initial texts; showBand() replaces them once a camera's bands are known.
    const Names names[] = {
        {"widget_Channel_0", "verticalSlider_z", "Channel_value_z", "verticalSlider_j", "Channel_value_j", "label_Channel_0", "全部"},
        {"widget_Channel_1", "Slider_Channel1_z", "Channel1_value_z", "Slider_Channel1_j", "Channel1_value_j", "label_Channel_1", "555nm"},
        {"widget_Channel_2", "Slider_Channel2_z", "Channel2_value_z", "Slider_Channel2_j", "Channel2_value_j", "label_Channel_2", "555nm"},
        {"widget_Channel_3", "Slider_Channel3_z", "Channel3_value_z", "Slider_Channel3_j", "Channel3_value_j", "label_Channel_3", "555nm"},
        {"widget_Channel_4", "Slider_Channel4_z", "Channel4_value_z", "Slider_Channel4_j", "Channel4_value_j", "label_Channel_4", "555nm"},
        {"widget_Channel_5", "Slider_Channel5_z", "Channel5_value_z", "Slider_Channel5_j", "Channel5_value_j", "label_Channel_15", "555nm"},
        {"widget_Channel_rgb", "Slider_ChannelRGB_z", "ChannelRGB_value_z", "Slider_ChannelRGB_j", "ChannelRGB_value_j", "label_Channel_rgb", "RGB"},
    };
    for (const Names& n : names) {
        Column c{};
        c.box = new QWidget(this);
        c.box->setObjectName(n.box);
        auto* v = new QVBoxLayout(c.box);
        v->setContentsMargins(1, 4, 1, 4);
        v->setSpacing(4);
        auto* groups = new QHBoxLayout;
        groups->setSpacing(2);
        v->addLayout(groups);
        // Builds one read-out, slider and caption stack and hands the two widgets back through the
        // pointers. The range is set before the value, because the slider's default maximum of 99
        // would cut a start of 150.
        auto group = [&](const char* sliderName, const char* valueName, int minimum, int maximum, int start,
                         const QString& text, QSlider** slider, QLabel** value) {
            auto* g = new QVBoxLayout;
            g->setSpacing(4);
            *value = centred(c.box, tenths(start), valueName);
            *slider = new QSlider(Qt::Vertical, c.box);
            (*slider)->setObjectName(sliderName);
            (*slider)->setRange(minimum, maximum);
            (*slider)->setSingleStep(1);
            (*slider)->setPageStep(5);
            (*slider)->setValue(start);
            (*slider)->setTickPosition(QSlider::NoTicks);
            (*slider)->setStyleSheet(kSliderStyle);
            g->addWidget(*value);
            g->addWidget(*slider, 1, Qt::AlignHCenter);
            g->addWidget(centred(c.box, text, QString()));
            groups->addLayout(g);
        };
        // In displayed units the gain runs from 1.0 to 8.0 and the time from 0.0 to 30.0.
        group(n.gain, n.gainValue, 10, 80, kGainStart, QStringLiteral("增益"), &c.gain, &c.gainValue);
        group(n.time, n.timeValue, 0, 300, kTimeStart, QStringLiteral("积分\n时间"), &c.time, &c.timeValue);
        c.caption = centred(c.box, QString::fromUtf8(n.text), n.caption);
        v->addWidget(c.caption);
        row->addWidget(c.box);
        m_columns << c;
    }

    for (int i = 0; i < m_columns.size(); ++i) {
        const Column c = m_columns[i];
        for (QSlider* s : {c.gain, c.time})
            s->installEventFilter(this);
        // The label is both captured and given as context object, so the connection ends with it
        // and the lambda cannot touch a deleted label.
        connect(c.gain, &QSlider::valueChanged, c.gainValue, [l = c.gainValue](int v) { l->setText(tenths(v)); });
        connect(c.time, &QSlider::valueChanged, c.timeValue, [l = c.timeValue](int v) { l->setText(tenths(v)); });
    }
    // The all-bands column carries the band columns along (one way, sends nothing).
    connect(m_columns[0].gain, &QSlider::valueChanged, this, [this](int v) {
        // Starts at 1, as column 0 is the source. Hidden columns follow too, so they already agree
        // if they are shown later.
        for (int i = 1; i < m_columns.size(); ++i)
            m_columns[i].gain->setValue(v);
    });
    connect(m_columns[0].time, &QSlider::valueChanged, this, [this](int v) {
        for (int i = 1; i < m_columns.size(); ++i)
            m_columns[i].time->setValue(v);
    });
}

ExposureSetWidget::~ExposureSetWidget() = default;

// Takes the number in front of "nm": "555nm" gives 555. "RGB" has no "nm" and gives 0, the same
// value that marks the RGB entry in a camera's band list.
int ExposureSetWidget::labelWavelength(const QString& caption)
{
    const int at = caption.indexOf(QLatin1String("nm"));
    if (at <= 0)
        return 0;
    return caption.left(at).toInt(); // 0 when not a number
}

bool ExposureSetWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Reacts to the end of a drag rather than to each step, so one drag sends one command.
    if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::Wheel) {
        for (int i = 0; i < m_columns.size(); ++i) {
            const Column& c = m_columns[i];
            if (watched != c.gain && watched != c.time)
                continue;
            // The values as the event arrives (a wheel turn sends those before the turn).
            const int wavelength = i == 0 ? -1 : labelWavelength(c.caption->text());
            // The wavelength must be in the current camera's list. For the bands 450, 555, 650,
            // 720, 0 the RGB column's 0 is found and sent. Column 0 uses -1 and skips this test.
            if (i > 0 && !m_bands.contains(wavelength)) {
                qWarning() << "ExposureSetWidget: no band of" << m_sn << "has the wavelength" << wavelength
                           << "- nothing sent";
                break;
            }
            // Gain and time go together even if only one slider moved, and in slider units: a
            // displayed gain of 4.0 is sent as 40.
            if (CMyServer* hub = Public::shared()->m_pServer)
                hub->setEV(m_sn, float(c.gain->value()), float(c.time->value()), wavelength);
            break;
        }
    }
    // The event is passed on, so the slider still handles it as usual.
    return QWidget::eventFilter(watched, event);
}

// Every column is set, not just column 0: if that one is already at its start value it emits no
// valueChanged, and the others would not follow.
void ExposureSetWidget::resetExposureValues()
{
    for (Column& c : m_columns)
        c.gain->setValue(kGainStart);
    for (Column& c : m_columns)
        c.time->setValue(kTimeStart);
}

void ExposureSetWidget::showBand(int column, const QString& caption)
{
    m_columns[column].caption->setText(caption);
    m_columns[column].box->show();
}

void ExposureSetWidget::showFourBands(const QList<int>& w)
{
    // Columns count from 1 and the list from 0. value() gives 0 for a missing entry, so a short
    // list shows "0nm" instead of failing.
    for (int i = 1; i <= 4; ++i)
        showBand(i, QStringLiteral("%1nm").arg(w.value(i - 1)));
}

void ExposureSetWidget::updateExposureInfo(const QString& sn, int bandCount, const QList<int>& w)
{
    // Sliders return to their start values only for a different camera; a repeated update for the
    // same one keeps what the user has set.
    if (sn != m_sn)
        resetExposureValues();
    m_sn = sn;
    // Keeps at most six entries, and none for a negative count. eventFilter() checks against this
    // list, so while it is empty only the all-bands column can send.
    m_bands = w.mid(0, qBound(0, bandCount, 6));
    const auto nm = [&](int i) { return QStringLiteral("%1nm").arg(w.value(i)); };
    switch (bandCount) {
    case 4:
        showFourBands(w);
        m_columns[5].box->hide();
        m_columns[6].box->hide();
        break;
    // The fifth entry decides: a wavelength uses column 5, while 0 means RGB and uses column 6,
    // with the unused one hidden.
    case 5:
        showFourBands(w);
        if (w.value(4) != 0) {
            showBand(5, nm(4));
            m_columns[6].box->hide();
        } else {
            m_columns[5].box->hide();
            showBand(6, QStringLiteral("RGB"));
        }
        break;
    // Column 5 is a band in any case; only the sixth entry can be 0 for RGB.
    case 6:
        showFourBands(w);
        showBand(5, nm(4));
        showBand(6, w.value(5) == 0 ? QStringLiteral("RGB") : nm(5));
        break;
    // Other counts leave the visible columns and captions as they were, though the band list has
    // already been replaced.
    default:
        break;
    }
}

void ExposureSetWidget::setEditEnabled(int monoMode)
{
    const bool mono = monoMode != 0;
    // isHidden() tells whether the box itself was hidden, whereas isVisible() would also be false
    // while the whole panel is closed. A hidden box keeps its enabled state, so the mode must be
    // applied again after it is shown.
    for (int i = 0; i <= 5; ++i)
        if (!m_columns[i].box->isHidden())
            m_columns[i].box->setEnabled(mono);
    // A sixth column with a wavelength caption is a band like the others.
    const Column& sixth = m_columns[6];
    // The RGB column works opposite to the bands: a mode of 0 enables it and disables them. The
    // caption is the criterion, so its text must stay the one updateExposureInfo() writes.
    if (!sixth.box->isHidden())
        sixth.box->setEnabled(sixth.caption->text() == QLatin1String("RGB") ? !mono : mono);
}
