/*
 * Turns H.264 units into pictures on a thread of its own. push runs on the receiver's thread,
 * copies a unit, gives it a display time and queues it; run takes units off the queue, decodes
 * them and passes the frames to savePending and deliver. The calls go in the order configure,
 * initFFmpeg, initD3d, startThread, and stopThread must come before release. m_listLock guards the
 * queue, m_deviceLock the device and picture format, and m_pictureLock the snapshot request;
 * callbacks are raised with none of them held.
 */
#include "LiveStream.h"

#include "CRoradIrazid_Base.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/time.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

using reelview::say;

LiveStream::LiveStream() = default;

LiveStream::~LiveStream()
{
    // The thread has to end before the decoder it uses is freed. Both calls do no harm when a
    // close has already made them.
    stopThread();
    release();
}

void LiveStream::configure(const inArg_t& arg, const Config& config)
{
    m_arg = arg;
    m_config = config;
    m_stop = false;
    // A negative value means that no unit has been timed yet, and the 0.0 below keeps run idle
    // until push has timed the first.
    m_lastDisplay = -1.0;
    m_firstDisplay = 0.0;
}

// Seconds on FFmpeg's relative clock, so the values only make sense compared with each other and
// are not a time of day.
double LiveStream::now() { return av_gettime_relative() / 1e6; }

// Gives the smallest doubling of 131072 that holds the length: 131072 stays as it is and 131073
// becomes 262144. A result of 0 means that none fits.
int64_t LiveStream::unitCapacity(int64_t length)
{
    for (int k = 0; k < 64; ++k) {
        const int64_t capacity = int64_t{131072} << k;
        if (capacity >= length)
            return capacity;
        // Stops before the next shift would overflow.
        if (capacity > (INT64_MAX >> 1))
            break;
    }
    return 0;
}

bool LiveStream::initFFmpeg()
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (codec) {
        m_decoder = avcodec_alloc_context3(codec);
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        if (m_decoder && m_packet && m_frame && avcodec_open2(m_decoder, codec, nullptr) == 0)
            return true;
    }
    // These calls accept null and reset the pointers, so a half-finished setup is undone the same
    // way as a full one.
    avcodec_free_context(&m_decoder);
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    return false;
}

bool LiveStream::initD3d()
{
    std::lock_guard<std::mutex> guard(m_deviceLock);
    m_device = Dxrender_CreateD3dDevice(m_arg.hwnd);
    m_outputFormat = AV_PIX_FMT_BGRA;
    m_bytesPerPixel = 4;
    if (!m_device)
        return false;
    if (m_device->kind == DXRENDER_KIND_BGR24) {
        m_outputFormat = AV_PIX_FMT_BGR24;
        m_bytesPerPixel = 3;
    }
    return true;
}

void LiveStream::changeWindow(void* hwnd)
{
    // Held for the whole exchange, so deliver does not meet a device that is already destroyed.
    std::lock_guard<std::mutex> guard(m_deviceLock);
    if (m_device)
        Dxrender_DestroyD3dDevice(m_device);
    m_device = nullptr;
    m_arg.hwnd = hwnd;
    m_device = Dxrender_CreateD3dDevice(hwnd);
    // The picture format follows the new device; the scaler is rebuilt to match.
    const int format = m_device && m_device->kind == DXRENDER_KIND_BGR24 ? AV_PIX_FMT_BGR24
                                                                          : AV_PIX_FMT_BGRA;
    if (format != m_outputFormat) {
        m_outputFormat = format;
        m_bytesPerPixel = format == AV_PIX_FMT_BGR24 ? 3 : 4;
        // A size of 0 matches no frame, so deliver allocates a new buffer in the new format. The
        // old one is not freed here because the decode thread may be using it with the lock
        // released.
        m_pictureWidth = m_pictureHeight = 0;
    }
}

bool LiveStream::startThread()
{
    try {
        m_thread = std::thread(&LiveStream::run, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

// Must not be called from the decode thread, which would be joining itself. The flag stays set
// until configure clears it.
void LiveStream::stopThread()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void LiveStream::clearQueue()
{
    std::lock_guard<std::mutex> guard(m_listLock);
    m_queue.clear();
}

// Call only after stopThread, since run uses the decoder, packet and frame without a lock. The
// pointers are reset, so calling it twice is harmless.
void LiveStream::release()
{
    avcodec_free_context(&m_decoder);
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    {
        std::lock_guard<std::mutex> guard(m_deviceLock);
        if (m_device)
            Dxrender_DestroyD3dDevice(m_device);
        m_device = nullptr;
    }
    sws_freeContext(m_scaler);
    m_scaler = nullptr;
    av_freep(&m_picture[0]);
    m_pictureWidth = m_pictureHeight = 0;
    clearQueue();
}

bool LiveStream::push(const char* data, int length, float timeDelta)
{
    if (!data || length <= 0)
        return false;
    const int64_t capacity = unitCapacity(length);
    if (capacity == 0)
        return false;
    if (m_config.queueLimit > 0) {
        std::lock_guard<std::mutex> guard(m_listLock);
        // With a limit of 50, the push that finds 51 units waiting discards them and its own unit
        // too.
        if (static_cast<int>(m_queue.size()) > m_config.queueLimit) {
            // Far behind: jump to the live edge.
            m_queue.clear();
            return false;
        }
    }
    auto unit = std::make_unique<Unit>();
    unit->data.reset(new (std::nothrow) uint8_t[capacity]);
    if (!unit->data)
        return false;
    unit->capacity = capacity;
    memcpy(unit->data.get(), data, static_cast<size_t>(length));
    unit->length = length;
    unit->arrival = now();
    // The first unit starts the clock. With a cache of 100 ms and an arrival at 20.0 s the base is
    // 20.1; deltas of 0.04 then give 20.14 and 20.18. Later arrival times have no influence.
    if (m_lastDisplay < 0) {
        const double first = unit->arrival + m_config.netcacheMs / 1000.0;
        m_lastDisplay = first;
        m_firstDisplay = first;
    }
    unit->display = m_lastDisplay + timeDelta;
    m_lastDisplay = unit->display;
    std::lock_guard<std::mutex> guard(m_listLock);
    m_queue.push_back(std::move(unit));
    return true;
}

size_t LiveStream::queued()
{
    std::lock_guard<std::mutex> guard(m_listLock);
    return m_queue.size();
}

// Holds one request: a new one replaces another that no frame has served yet. The path is cut to
// 1023 characters, and null becomes an empty path.
void LiveStream::requestPicture(const char* path, int32_t type)
{
    std::lock_guard<std::mutex> guard(m_pictureLock);
    m_picturePending = true;
    m_picturePath.assign(path ? path : "", 0, path ? std::min<size_t>(strlen(path), 1023) : 0);
    m_pictureType = type;
}

void LiveStream::streamFailed()
{
    reelview::raise(m_arg.callback, REELVIEW_EVENT_STREAM_FAILED, m_arg.userData, nullptr, 0, 0);
}

void LiveStream::savePending(AVFrame* frame)
{
    std::string path;
    int32_t type = 0;
    {
        std::lock_guard<std::mutex> guard(m_pictureLock);
        if (!m_picturePending)
            return;
        path = m_picturePath;
        type = m_pictureType;
        // Cleared together with the copy, so a request is served by one frame only.
        m_picturePending = false;
    }
    // No lock is held while saving and raising: the callback may ask for the
    // next picture at once (kept for the next decoded frame).
    const int32_t result = SavePicture(frame->data, frame->linesize, frame->width, frame->height,
                                       path.c_str(), frame->format, type);
    // The path points into a local string, so the callback may use it only until it returns.
    reelview::raise(m_arg.callback,
                    result == 0 ? REELVIEW_EVENT_PICTURE_SAVED : REELVIEW_EVENT_PICTURE_FAILED,
                    m_arg.userData, &path[0], 0, 0);
}

// Sleeps 5 ms at most at a time, so a stop is noticed quickly. False means stopped; a time already
// past returns true at once.
bool LiveStream::waitUntil(double displayTime)
{
    for (;;) {
        if (m_stop)
            return false;
        const double left = displayTime - now();
        if (left <= 0)
            return true;
        av_usleep(static_cast<unsigned>(std::min(left, 0.005) * 1e6));
    }
}

bool LiveStream::scale(AVFrame* frame, int width, int height, uint8_t* const planes[], const int strides[])
{
    // Cached on every parameter, so a stream changing its size mid-way is
    // converted from its real size.
    m_scaler = sws_getCachedContext(m_scaler, frame->width, frame->height,
                                    static_cast<AVPixelFormat>(frame->format), width, height,
                                    static_cast<AVPixelFormat>(m_outputFormat), SWS_BILINEAR,
                                    nullptr, nullptr, nullptr);
    return m_scaler
           && sws_scale(m_scaler, frame->data, frame->linesize, 0, frame->height, planes, strides)
                  > 0;
}

void LiveStream::deliver(AVFrame* frame, double displayTime)
{
    // Mode 1 presents in the window and mode 3 gives the callback the frame in its own size. Other
    // modes go to the callback as well, but scaled to fit the window.
    const int mode = m_arg.outputMode;
    int targetW = frame->width, targetH = frame->height;
    std::unique_lock<std::mutex> device(m_deviceLock);
    if (mode != 3) {
        int32_t windowW = 0, windowH = 0;
        if (!m_device || Dxrender_GetWindowSize(m_device, &windowW, &windowH) != 0
            || !FitPicture(m_arg.displayMode, windowW, windowH, frame->width, frame->height,
                           m_fit))
            return; // no window to fit to, or a display mode that shows nothing
        targetW = m_fit.scaledWidth;
        targetH = m_fit.scaledHeight;
    }
    // A picture for the callback may go straight into a buffer it lends.
    uint8_t* lent = nullptr;
    if (mode != 1 && m_bytesPerPixel == 4) {
        // Released because a callback that changes the window needs this same lock.
        device.unlock();
        reelview::raise(m_arg.callback, REELVIEW_EVENT_PICTURE_BUFFER, m_arg.userData,
                        reinterpret_cast<char*>(&lent), targetW, targetH);
        device.lock();
        if (m_bytesPerPixel != 4) // the window changed meanwhile
            lent = nullptr;
    }
    if (lent) {
        uint8_t* const planes[4] = {lent, nullptr, nullptr, nullptr};
        // Rows follow each other without padding, so the lent buffer must hold width * height * 4
        // bytes, which is 8294400 for 1920 x 1080.
        const int strides[4] = {targetW * 4, 0, 0, 0};
        if (!scale(frame, targetW, targetH, planes, strides))
            return;
        // The wait and the callback need no device, so a window change is not held up by them.
        device.unlock();
        if (m_config.paced && !waitUntil(displayTime))
            return;
        reelview::raise(m_arg.callback, REELVIEW_EVENT_PICTURE, m_arg.userData,
                        reinterpret_cast<char*>(lent), targetW, targetH);
        return;
    }
    if (!m_picture[0] || targetW != m_pictureWidth || targetH != m_pictureHeight) {
        av_freep(&m_picture[0]);
        m_pictureWidth = m_pictureHeight = 0;
        // An alignment of 1 leaves no padding between rows. The callback is told only width and
        // height, so it could not know of any.
        if (av_image_alloc(m_picture, m_pictureStrides, targetW, targetH,
                           static_cast<AVPixelFormat>(m_outputFormat), 1)
            < 0)
            return;
        m_pictureWidth = targetW;
        m_pictureHeight = targetH;
    }
    if (!scale(frame, targetW, targetH, m_picture, m_pictureStrides))
        return;

    // Only this thread replaces the picture buffer; a window change meanwhile
    // may only ask for a new one, so the picture is taken as it is now.
    uint8_t* const picture = m_picture[0];
    const int width = m_pictureWidth, height = m_pictureHeight;
    const DxRect source = m_fit.source, destination = m_fit.destination;
    if (m_config.paced) {
        // Waiting with the lock held would block changeWindow until the picture is due.
        device.unlock();
        if (!waitUntil(displayTime))
            return;
        device.lock();
    }
    if (mode == 1) {
        uint8_t* planes[1] = {picture};
        const int32_t strides[1] = {m_pictureStrides[0]};
        // The device may have been replaced or lost during the wait, so it is tested again.
        if (m_device)
            Dxrender_PresentBGRA(m_device, planes, strides, width, height, source, destination);
        return;
    }
    device.unlock();
    reelview::raise(m_arg.callback, REELVIEW_EVENT_PICTURE, m_arg.userData,
                    reinterpret_cast<char*>(picture), width, height);
}

void LiveStream::run()
{
    while (!m_stop) {
        const double first = m_firstDisplay;
        // Nothing is decoded before the first display time, which lets the queue fill for the
        // length of the cache.
        if (first == 0.0 || first > now()) {
            av_usleep(5000);
            continue;
        }
        // Taken out under the lock but decoded outside it, so push is not blocked by the decoder.
        // The unit owns its bytes until this round ends.
        std::unique_ptr<Unit> unit;
        {
            std::lock_guard<std::mutex> guard(m_listLock);
            if (!m_queue.empty()) {
                unit = std::move(m_queue.front());
                m_queue.pop_front();
            }
        }
        if (!unit) {
            av_usleep(10000);
            continue;
        }
        // The packet only borrows the unit's memory. It has no reference-counted buffer, so the
        // decoder makes its own copy and the unref frees nothing of the unit.
        m_packet->data = unit->data.get();
        m_packet->size = unit->length;
        const int sent = avcodec_send_packet(m_decoder, m_packet);
        av_packet_unref(m_packet);
        // A unit the decoder rejects is skipped and the stream goes on with the next.
        if (sent < 0)
            continue;
        // Every picture the decoder has ready is delivered, so none is lost
        // when it hands out more than one at a time.
        while (!m_stop && avcodec_receive_frame(m_decoder, m_frame) == 0) {
            // Comes before deliver, which may wait for the display time or return without showing
            // the frame.
            savePending(m_frame);
            deliver(m_frame, unit->display);
            av_frame_unref(m_frame);
        }
    }
}
