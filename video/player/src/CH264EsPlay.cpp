#include "CH264EsPlay.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/time.h>
#include <libswscale/swscale.h>
}

#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

using reelview::say;

namespace {

const int64_t kFrameIntervalUs = 40000; // 25 pictures a second
const size_t kPacketBuffer = 0x500000;
const size_t kChunk = 0xA00000;
const double kSecondsPerFrame = 0.04;

enum NalKind { kSlice = 1, kIdr = 5, kSps = 7, kPps = 8 };

} // namespace

CH264EsPlay::CH264EsPlay() = default;

CH264EsPlay::~CH264EsPlay()
{
    if (m_open)
        CloseUrl();
}

int32_t CH264EsPlay::OpenUrl(inArg_t arg)
{
    m_arg = arg;
    m_arg.url[sizeof m_arg.url - 1] = '\0';
    m_path = m_arg.url;
    struct stat st {};
    if (stat(m_path.c_str(), &st) != 0)
        return -10;
    m_file = fopen(m_path.c_str(), "rb");
    m_packetBuffer.assign(kPacketBuffer, 0);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    bool ok = m_file && codec;
    if (ok) {
        m_decoder = avcodec_alloc_context3(codec);
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        ok = m_decoder && m_packet && m_frame && avcodec_open2(m_decoder, codec, nullptr) == 0;
    }
    if (ok) {
        m_device = Dxrender_CreateD3dDevice(m_arg.hwnd);
        ok = m_device != nullptr;
        m_outputFormat = m_device && m_device->kind == DXRENDER_KIND_BGR24 ? AV_PIX_FMT_BGR24
                                                                            : AV_PIX_FMT_BGRA;
    }
    m_stop = false;
    m_current = -1;
    m_commandSlotFree = false;
    if (ok) {
        try {
            m_indexer = std::thread(&CH264EsPlay::indexThread, this);
            m_renderer = std::thread(&CH264EsPlay::renderThread, this);
        } catch (const std::system_error&) {
            ok = false;
        }
    }
    m_open = true;
    if (!ok) {
        CloseUrl();
        return -1;
    }
    return 0;
}

int32_t CH264EsPlay::CloseUrl()
{
    if (!m_open)
        return 0;
    m_stop = true;
    if (m_indexer.joinable())
        m_indexer.join();
    if (m_renderer.joinable())
        m_renderer.join();
    clearCache();
    avcodec_free_context(&m_decoder);
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    if (m_device)
        Dxrender_DestroyD3dDevice(m_device);
    m_device = nullptr;
    sws_freeContext(m_scaler);
    m_scaler = nullptr;
    av_freep(&m_picture[0]);
    if (m_file)
        fclose(m_file);
    m_file = nullptr;
    std::vector<uint8_t>().swap(m_packetBuffer);
    m_open = false;
    return 0;
}

int32_t CH264EsPlay::ResetandPause(int32_t command)
{
    std::lock_guard<std::mutex> guard(m_commandLock);
    if (!m_commandSlotFree)
        return -1;
    m_commands.push_back(command);
    m_commandSlotFree = false;
    return 0;
}

int32_t CH264EsPlay::SeekFile(double position)
{
    if (!(position >= 0.0) || position >= 1.0)
        return -1;
    std::lock_guard<std::mutex> guard(m_commandLock);
    m_seekPending = true;
    m_seekFraction = position;
    if (m_paused) {
        m_paused = false;
        m_resumePausedAfterSeek = true;
    }
    return 0;
}

// --- indexing ---

void CH264EsPlay::indexThread()
{
    FILE* file = fopen(m_path.c_str(), "rb");
    std::vector<uint8_t> chunk(kChunk);
    // Start codes are found with a running count of zero bytes, so a code
    // split between two chunks is still seen.
    int zeros = 0;
    bool headerNext = false;
    int64_t codeStart = 0;
    int64_t position = 0;
    // Grouping NAL units into frames.
    bool pending = false, pendingKey = false, sequenceSeen = false;
    int64_t frameStart = 0;
    std::vector<int> recent;
    auto onNal = [&](int kind, int64_t offset) {
        if (pending) {
            if (sequenceSeen) {
                std::lock_guard<std::mutex> guard(m_indexLock);
                m_index.push_back({frameStart, offset - frameStart, pendingKey});
            }
            frameStart = offset;
            pending = false;
        }
        if (kind == kSlice || kind == kIdr) {
            pending = true;
            pendingKey = kind == kIdr;
            if (kind == kIdr && !sequenceSeen) {
                recent.push_back(kIdr);
                sequenceSeen = recent == std::vector<int>{kSps, kPps, kIdr};
                recent.clear();
            }
        } else if (kind == kSps) {
            recent.assign(1, kSps);
        } else if (kind == kPps) {
            recent.push_back(kPps);
        }
    };
    while (file && !m_stop) {
        const size_t got = fread(chunk.data(), 1, chunk.size(), file);
        for (size_t i = 0; i < got && !m_stop; ++i, ++position) {
            const uint8_t b = chunk[i];
            if (headerNext) {
                headerNext = false;
                onNal(b & 0x1f, codeStart);
            }
            if (b == 1 && zeros >= 2) {
                codeStart = position - (zeros >= 3 ? 3 : 2);
                headerNext = true;
            }
            zeros = b == 0 ? zeros + 1 : 0;
        }
        if (got < chunk.size())
            break;
    }
    // The last frame ends with the file.
    if (!m_stop && pending && sequenceSeen) {
        std::lock_guard<std::mutex> guard(m_indexLock);
        m_index.push_back({frameStart, position - frameStart, pendingKey});
    }
    if (file)
        fclose(file);
    if (m_stop)
        return;
    {
        std::lock_guard<std::mutex> guard(m_indexLock);
        m_totalFrames = int(m_index.size());
    }
    m_indexComplete = true;
    reelview::raise(m_arg.callback, REELVIEW_EVENT_FILE_INDEXED, m_arg.userData, nullptr, 0, 0);
}

int CH264EsPlay::keyBefore(int n)
{
    std::lock_guard<std::mutex> guard(m_indexLock);
    for (int i = n; i >= 0 && i < int(m_index.size()); --i)
        if (m_index[size_t(i)].key)
            return i;
    return n;
}

bool CH264EsPlay::readFrame(int n, std::vector<uint8_t>& out)
{
    Frame f;
    {
        std::lock_guard<std::mutex> guard(m_indexLock);
        if (n < 0 || n >= int(m_index.size()))
            return false;
        f = m_index[size_t(n)];
    }
    if (f.length <= 0 || f.length > (int64_t(1) << 30))
        return false;
    if (out.size() < size_t(f.length) + AV_INPUT_BUFFER_PADDING_SIZE)
        out.resize(size_t(f.length) + AV_INPUT_BUFFER_PADDING_SIZE);
    if (fseeko(m_file, f.start, SEEK_SET) != 0
        || fread(out.data(), 1, size_t(f.length), m_file) != size_t(f.length))
        return false;
    memset(out.data() + f.length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    av_packet_unref(m_packet);
    m_packet->data = out.data();
    m_packet->size = int(f.length);
    return true;
}

// --- rendering ---

void CH264EsPlay::takeCommands(bool* reset)
{
    std::lock_guard<std::mutex> guard(m_commandLock);
    for (int32_t v : m_commands) {
        m_direction = v;
        if (v == 0) {
            *reset = true;
            m_paused = false;
        } else if (v == 1) {
            m_paused = false;
        } else if (v == -1) {
            m_paused = true;
        }
    }
    m_commands.clear();
    m_commandSlotFree = true;
}

void CH264EsPlay::clearCache()
{
    for (auto& entry : m_cache)
        av_frame_free(&entry.second);
    m_cache.clear();
}

void CH264EsPlay::decodeQuietly(int from, int to)
{
    avcodec_flush_buffers(m_decoder);
    for (int i = from; i <= to && !m_stop; ++i) {
        if (!readFrame(i, m_packetBuffer) || avcodec_send_packet(m_decoder, m_packet) < 0)
            continue;
        // The last one stays as the picture shown while paused.
        avcodec_receive_frame(m_decoder, m_frame);
    }
}

bool CH264EsPlay::decodeForward(int n)
{
    if (!readFrame(n, m_packetBuffer) || avcodec_send_packet(m_decoder, m_packet) < 0)
        return false;
    return avcodec_receive_frame(m_decoder, m_frame) == 0;
}

bool CH264EsPlay::decodeGroupBackward(int n)
{
    const int key = keyBefore(n);
    clearCache();
    avcodec_flush_buffers(m_decoder);
    // Pictures come out in order; with a decoder delay the group is drained
    // at its end, so every frame of it gets its picture.
    int next = key;
    auto collect = [&]() {
        AVFrame* picture = av_frame_alloc();
        while (picture && avcodec_receive_frame(m_decoder, picture) == 0) {
            m_cache[next++] = picture;
            picture = av_frame_alloc();
        }
        av_frame_free(&picture);
    };
    for (int i = key; i <= n && !m_stop; ++i) {
        if (readFrame(i, m_packetBuffer) && avcodec_send_packet(m_decoder, m_packet) >= 0)
            collect();
    }
    avcodec_send_packet(m_decoder, nullptr);
    collect();
    avcodec_flush_buffers(m_decoder);
    return m_cache.count(n) != 0;
}

void CH264EsPlay::positionEvent(int n, bool forced)
{
    const int total = m_totalFrames;
    if (n % 5 == 0 || forced)
        reelview::raise(m_arg.callback, REELVIEW_EVENT_FILE_POSITION, m_arg.userData, nullptr,
                        int(n * kSecondsPerFrame), int(total * kSecondsPerFrame));
    if (m_indexComplete && n == total - 1) {
        const int length = int(total * kSecondsPerFrame);
        reelview::raise(m_arg.callback, REELVIEW_EVENT_FILE_POSITION, m_arg.userData, nullptr,
                        length, length);
        reelview::raise(m_arg.callback, REELVIEW_EVENT_FILE_END, m_arg.userData, nullptr, 0, 0);
    }
}

int CH264EsPlay::chooseNext()
{
    bool seek;
    double fraction;
    {
        std::lock_guard<std::mutex> guard(m_commandLock);
        seek = m_seekPending;
        fraction = m_seekFraction;
        m_seekPending = false;
    }
    int indexed;
    {
        std::lock_guard<std::mutex> guard(m_indexLock);
        indexed = int(m_index.size());
    }
    if (seek) {
        const int target = int(indexed * fraction);
        if (target >= indexed) {
            m_current = 0;
            return -1;
        }
        // A seek lands on a key frame, which decodes on its own.
        clearCache();
        avcodec_flush_buffers(m_decoder);
        m_current = keyBefore(target);
        positionEvent(m_current, true);
        return decodeForward(m_current) ? m_current : -1;
    }
    if (m_direction == 1) {
        const int n = m_current - 1;
        if (n < 0)
            return -1;
        if (!m_cache.count(n) && !decodeGroupBackward(n))
            return -1;
        m_current = n;
        av_frame_unref(m_frame);
        av_frame_move_ref(m_frame, m_cache[n]);
        av_frame_free(&m_cache[n]);
        m_cache.erase(n);
        positionEvent(n, false);
        return n;
    }
    const int n = m_current + 1;
    if (n >= indexed)
        return -1;
    m_current = n;
    positionEvent(n, false);
    return decodeForward(n) ? n : -1;
}

void CH264EsPlay::pace()
{
    const int64_t now = av_gettime_relative();
    bool paused;
    {
        std::lock_guard<std::mutex> guard(m_commandLock);
        paused = m_paused;
    }
    // A still picture is shown again at the same rate, not as fast as possible.
    if (m_lastPresent >= 0 && (m_direction != -1 || paused)) {
        const int64_t due = m_lastPresent + kFrameIntervalUs;
        if (due > now)
            av_usleep(unsigned(due - now));
    }
    m_lastPresent = av_gettime_relative();
}

void CH264EsPlay::present(AVFrame* frame)
{
    int32_t windowW = 0, windowH = 0;
    if (!frame || frame->width <= 0 || !m_device
        || Dxrender_GetWindowSize(m_device, &windowW, &windowH) != 0
        || !FitPicture(1, windowW, windowH, frame->width, frame->height, m_fit)) {
        av_usleep(5000);
        return;
    }
    const int w = m_fit.scaledWidth, h = m_fit.scaledHeight;
    if (!m_picture[0] || w != m_pictureWidth || h != m_pictureHeight) {
        av_freep(&m_picture[0]);
        m_pictureWidth = m_pictureHeight = 0;
        if (av_image_alloc(m_picture, m_pictureStrides, w, h, AVPixelFormat(m_outputFormat), 1) < 0)
            return;
        m_pictureWidth = w;
        m_pictureHeight = h;
    }
    m_scaler = sws_getCachedContext(m_scaler, frame->width, frame->height,
                                    AVPixelFormat(frame->format), w, h,
                                    AVPixelFormat(m_outputFormat), SWS_BILINEAR, nullptr, nullptr,
                                    nullptr);
    if (!m_scaler
        || sws_scale(m_scaler, frame->data, frame->linesize, 0, frame->height, m_picture,
                     m_pictureStrides)
               <= 0) {
        av_usleep(5000);
        return;
    }
    pace();
    uint8_t* planes[1] = {m_picture[0]};
    const int32_t strides[1] = {m_pictureStrides[0]};
    Dxrender_PresentBGRA(m_device, planes, strides, w, h, m_fit.source, m_fit.destination);
}

void CH264EsPlay::renderThread()
{
    while (!m_stop) {
        bool reset = false;
        takeCommands(&reset);
        if (reset) {
            clearCache();
            if (m_current >= 0)
                decodeQuietly(keyBefore(m_current), m_current);
        }
        bool paused;
        {
            std::lock_guard<std::mutex> guard(m_commandLock);
            paused = m_paused;
        }
        if (paused) {
            if (m_frame->width > 0)
                present(m_frame);
            else
                av_usleep(5000);
            continue;
        }
        {
            std::lock_guard<std::mutex> guard(m_commandLock);
            if (m_resumePausedAfterSeek) {
                m_resumePausedAfterSeek = false;
                m_paused = true;
            }
        }
        if (chooseNext() < 0) {
            av_usleep(5000);
            continue;
        }
        present(m_frame);
    }
    clearCache();
}
