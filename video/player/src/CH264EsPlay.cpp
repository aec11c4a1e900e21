/*
 * Plays a raw H.264 file with two long-lived threads: one appends frame positions to m_index, the
 * other loops over commands, picks a picture, scales it and presents it. Forward and backward play
 * both end in m_frame, which the render loop shows. Forward play and seeks pull from m_main, while
 * backward play takes finished pictures from Worker groups. m_commandLock guards what callers hand
 * over and m_indexLock the frame list; m_main, m_current and m_workers belong to the render thread
 * until CloseUrl has joined it.
 */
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

// Must agree with kSecondsPerFrame: 40000 microseconds are 0.04 s, so pacing and reported
// positions run at the same rate.
const int64_t kFrameIntervalUs = 40000; // 25 pictures a second
const size_t kChunk = 0xA00000;
const double kSecondsPerFrame = 0.04;

} // namespace

CH264EsPlay::CH264EsPlay() = default;

CH264EsPlay::~CH264EsPlay()
{
    // Destroying a std::thread that is still joinable ends the process, so an open player is
    // closed first.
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
    bool ok = m_file && openFeed(m_main, m_file);
    if (ok) {
        m_frame = av_frame_alloc();
        m_decoded = av_frame_alloc();
        ok = m_frame && m_decoded;
    }
    if (ok) {
        m_device = Dxrender_CreateD3dDevice(m_arg.hwnd);
        ok = m_device != nullptr;
        m_outputFormat = m_device && m_device->kind == DXRENDER_KIND_BGR24 ? AV_PIX_FMT_BGR24
                                                                            : AV_PIX_FMT_BGRA;
    }
    // This state is set before the threads start, since they use it from their first step.
    // Commands are refused until the render loop first calls takeCommands.
    m_stop = false;
    m_current = -1;
    m_lowest = -1;
    m_commandSlotFree = false;
    if (ok) {
        try {
            m_indexer = std::thread(&CH264EsPlay::indexThread, this);
            m_renderer = std::thread(&CH264EsPlay::renderThread, this);
        } catch (const std::system_error&) {
            ok = false;
        }
    }
    // Set even on failure, because CloseUrl returns at once when m_open is false and would leave a
    // started thread and the partly built state behind.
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
    // Both threads are joined before anything they use is freed. They also raise the events, so
    // calling this from the callback would make a thread join itself.
    m_stop = true;
    if (m_indexer.joinable())
        m_indexer.join();
    if (m_renderer.joinable())
        m_renderer.join();
    stopWorkers();
    closeFeed(m_main);
    av_frame_free(&m_frame);
    av_frame_free(&m_decoded);
    if (m_device)
        Dxrender_DestroyD3dDevice(m_device);
    m_device = nullptr;
    sws_freeContext(m_scaler);
    m_scaler = nullptr;
    av_freep(&m_picture[0]);
    if (m_file)
        fclose(m_file);
    m_file = nullptr;
    m_open = false;
    return 0;
}

int32_t CH264EsPlay::ResetandPause(int32_t command)
{
    std::lock_guard<std::mutex> guard(m_commandLock);
    // One command waits at a time: the slot is taken here and given back by takeCommands on the
    // next render pass.
    if (!m_commandSlotFree)
        return -1;
    m_commands.push_back(command);
    m_commandSlotFree = false;
    return 0;
}

int32_t CH264EsPlay::SeekFile(double position)
{
    // Written as a negated comparison so that NaN is refused too.
    if (!(position >= 0.0) || position >= 1.0)
        return -1;
    std::lock_guard<std::mutex> guard(m_commandLock);
    m_seekPending = true;
    m_seekFraction = position;
    // The pause is lifted for the seek; renderThread puts it back before the target is chosen, so
    // play does not run on.
    if (m_paused) {
        m_paused = false;
        m_resumePausedAfterSeek = true;
    }
    return 0;
}

// --- indexing ---

void CH264EsPlay::indexThread()
{
    // A handle of its own, as the main feed moves the position of m_file.
    FILE* file = fopen(m_path.c_str(), "rb");
    std::vector<uint8_t> chunk(kChunk);
    H264Index index;
    std::vector<Frame> found;
    while (file && !m_stop) {
        const size_t got = fread(chunk.data(), 1, chunk.size(), file);
        found.clear();
        index.feed(chunk.data(), got, found);
        if (got < chunk.size())
            index.finish(found); // the last frame ends with the file
        if (!found.empty()) {
            std::lock_guard<std::mutex> guard(m_indexLock);
            m_index.insert(m_index.end(), found.begin(), found.end());
        }
        if (got < chunk.size())
            break;
    }
    if (file)
        fclose(file);
    if (m_stop)
        return;
    {
        std::lock_guard<std::mutex> guard(m_indexLock);
        // Stored before m_indexComplete, so a thread that sees the flag also finds the final
        // count.
        m_totalFrames = int(m_index.size());
    }
    m_indexComplete = true;
    reelview::raise(m_arg.callback, REELVIEW_EVENT_FILE_INDEXED, m_arg.userData, nullptr, 0, 0);
}

// Walks down from n to the nearest key frame: with keys at 0 and 25, 30 gives 25. Returns n itself
// when no key lies at or below it or n is past the index.
int CH264EsPlay::keyBefore(int n)
{
    std::lock_guard<std::mutex> guard(m_indexLock);
    for (int i = n; i >= 0 && i < int(m_index.size()); --i)
        if (m_index[size_t(i)].key)
            return i;
    return n;
}

// --- decoding ---

bool CH264EsPlay::openFeed(Feed& feed, FILE* file)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    // A worker passes null and gets its own handle, so its seeks do not disturb the main feed.
    feed.file = file ? file : fopen(m_path.c_str(), "rb");
    feed.ownFile = !file && feed.file;
    feed.decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    feed.packet = av_packet_alloc();
    if (feed.file && feed.decoder && feed.packet && avcodec_open2(feed.decoder, codec, nullptr) == 0)
        return true;
    closeFeed(feed);
    return false;
}

void CH264EsPlay::closeFeed(Feed& feed)
{
    avcodec_free_context(&feed.decoder);
    av_packet_free(&feed.packet);
    if (feed.ownFile && feed.file)
        fclose(feed.file);
    feed.file = nullptr;
    feed.ownFile = false;
    std::vector<uint8_t>().swap(feed.buffer);
}

void CH264EsPlay::restartFeed(Feed& feed, int keyFrame)
{
    // Flushing drops held-back pictures and also ends the drained state, after which the decoder
    // accepts packets again.
    avcodec_flush_buffers(feed.decoder);
    feed.next = keyFrame;
    feed.draining = false;
}

bool CH264EsPlay::readFrame(Feed& feed, int n)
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
    std::vector<uint8_t>& out = feed.buffer;
    if (out.size() < size_t(f.length) + AV_INPUT_BUFFER_PADDING_SIZE)
        out.resize(size_t(f.length) + AV_INPUT_BUFFER_PADDING_SIZE);
    if (fseeko(feed.file, f.start, SEEK_SET) != 0
        || fread(out.data(), 1, size_t(f.length), feed.file) != size_t(f.length))
        return false;
    // libavcodec may read past the end of the data, so the padding must exist and be zero.
    memset(out.data() + f.length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    av_packet_unref(feed.packet);
    feed.packet->data = out.data();
    feed.packet->size = int(f.length);
    return true;
}

// Asks the decoder for a picture first and sends input only when none comes. NotYet means the
// indexer may still add frames; Ended means no more pictures will come from this feed.
CH264EsPlay::Outcome CH264EsPlay::nextPicture(Feed& feed, AVFrame* out)
{
    for (;;) {
        const int got = avcodec_receive_frame(feed.decoder, out);
        if (got == 0)
            return Picture;
        if (got == AVERROR_EOF)
            return Ended;
        // The decoder needs more input (a broken frame is passed over the same way).
        const bool complete = m_indexComplete; // read first: the count is final then
        int indexed;
        {
            std::lock_guard<std::mutex> guard(m_indexLock);
            indexed = int(m_index.size());
        }
        if (feed.next < indexed) {
            if (readFrame(feed, feed.next))
                avcodec_send_packet(feed.decoder, feed.packet);
            ++feed.next;
            continue;
        }
        if (complete && !feed.draining) {
            // The last pictures come out only when the decoder is told the file ended.
            avcodec_send_packet(feed.decoder, nullptr);
            feed.draining = true;
            continue;
        }
        return complete ? Ended : NotYet;
    }
}

// Runs on the worker's thread with a feed of its own. To push out pictures held back by the
// decoder it may send frames beyond worker->last; it stops once the slots are full.
void CH264EsPlay::decodeGroup(Worker* worker)
{
    Feed feed;
    if (openFeed(feed, nullptr)) {
        restartFeed(feed, worker->first);
        // Pictures of a group come out in display order from its key frame on.
        size_t got = 0;
        AVFrame* picture = av_frame_alloc();
        while (picture && got < worker->pictures.size() && !worker->abort && !m_stop) {
            const Outcome outcome = nextPicture(feed, picture);
            if (outcome == Ended)
                break;
            if (outcome == NotYet) {
                av_usleep(5000);
                continue;
            }
            worker->pictures[got++] = picture;
            picture = av_frame_alloc();
        }
        av_frame_free(&picture);
    }
    closeFeed(feed);
    // Set on failure as well, with the unfilled slots left null, as chooseBackward waits for this
    // flag.
    worker->done = true;
}

void CH264EsPlay::scheduleWorkers()
{
    // One group ahead: the group below the lowest mark is decoded while the
    // front group is being shown.
    if (m_lowest <= 0)
        return;
    // At most two groups exist: a second starts only once the front one is decoded.
    if (!m_workers.empty() && (m_workers.size() > 1 || !m_workers.front()->done))
        return;
    auto worker = std::make_unique<Worker>();
    // With key frames at 25 and 50 and m_lowest at 60, this group is 50 to 59 with ten slots, and
    // m_lowest becomes 50. The next group is then 25 to 49.
    worker->last = m_lowest - 1;
    worker->first = keyBefore(worker->last);
    worker->pictures.assign(size_t(worker->last - worker->first + 1), nullptr);
    try {
        worker->thread = std::thread(&CH264EsPlay::decodeGroup, this, worker.get());
    } catch (const std::system_error&) {
        // m_lowest is unchanged, so a later call tries the same group again.
        return;
    }
    m_lowest = worker->first;
    m_workers.push_back(std::move(worker));
}

void CH264EsPlay::stopWorkers()
{
    for (auto& worker : m_workers)
        worker->abort = true;
    for (auto& worker : m_workers) {
        if (worker->thread.joinable())
            worker->thread.join();
        for (AVFrame*& picture : worker->pictures)
            av_frame_free(&picture);
    }
    m_workers.clear();
    m_lowest = -1;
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

void CH264EsPlay::positionEvent(int n, bool forced)
{
    const int total = m_totalFrames;
    // Reports each fifth picture, so every 0.2 s of film. A new player gives the length as 0 until
    // indexing is complete.
    if (n % 5 == 0 || forced)
        reelview::raise(m_arg.callback, REELVIEW_EVENT_FILE_POSITION, m_arg.userData, nullptr,
                        int(n * kSecondsPerFrame), int(total * kSecondsPerFrame));
    if (m_indexComplete && n == total - 1) {
        // Truncation would leave the last picture short of the end: of 750 frames, number 749
        // falls in second 29 while the length is 30.
        const int length = int(total * kSecondsPerFrame);
        reelview::raise(m_arg.callback, REELVIEW_EVENT_FILE_POSITION, m_arg.userData, nullptr,
                        length, length);
        reelview::raise(m_arg.callback, REELVIEW_EVENT_FILE_END, m_arg.userData, nullptr, 0, 0);
    }
}

bool CH264EsPlay::showNext(int n)
{
    // Decoding into the scratch picture leaves m_frame and m_current as they were when nothing is
    // ready.
    if (nextPicture(m_main, m_decoded) != Picture)
        return false;
    av_frame_unref(m_frame);
    av_frame_move_ref(m_frame, m_decoded);
    m_current = n;
    return true;
}

int CH264EsPlay::chooseBackward()
{
    const int n = m_current - 1;
    if (n < 0)
        return -1;
    if (m_lowest < 0)
        m_lowest = m_current; // where backward play began
    scheduleWorkers();
    if (m_workers.empty() || !m_workers.front()->done)
        return -1; // the picture stays until its group is decoded
    Worker& front = *m_workers.front();
    if (n < front.first || n > front.last) {
        stopWorkers(); // out of step: start again from the current frame
        return -1;
    }
    AVFrame*& picture = front.pictures[size_t(n - front.first)];
    // Moved down even when the slot is null, so a picture that failed to decode is passed over
    // instead of being waited for.
    m_current = n;
    const bool shown = picture != nullptr;
    if (shown) {
        av_frame_unref(m_frame);
        av_frame_move_ref(m_frame, picture);
        av_frame_free(&picture);
        positionEvent(n, false);
    }
    if (n == front.first) {
        front.thread.join();
        m_workers.pop_front();
        scheduleWorkers();
    }
    return shown ? n : -1;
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
    if (seek) {
        int indexed;
        {
            std::lock_guard<std::mutex> guard(m_indexLock);
            indexed = int(m_index.size());
        }
        // The fraction is of the frames indexed so far: 1000 frames and 0.5 give 500, and if the
        // nearest key below is 475, that one is shown. An empty index gives target 0 of 0, caught
        // below.
        const int target = int(indexed * fraction);
        stopWorkers();
        if (target >= indexed) {
            m_current = 0;
            return -1;
        }
        // A seek lands on a key frame, where decoding can start.
        const int key = keyBefore(target);
        restartFeed(m_main, key);
        // Set before decoding, so if the picture is not ready the next forward step asks for the
        // key frame again.
        m_current = key - 1;
        if (!showNext(key))
            return -1;
        positionEvent(key, true);
        return key;
    }
    if (m_direction == 1)
        return chooseBackward();
    if (!showNext(m_current + 1))
        return -1; // past the last picture, or waiting for the index
    positionEvent(m_current, false);
    return m_current;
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
        // If the last picture went out at 1000000 and it is now 1015000, the wait is 25000
        // microseconds. A late picture is shown at once and the next is timed from it.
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
        // The sleep keeps the render loop from spinning while nothing can be shown, as the paused
        // branch calls this without waiting itself.
        av_usleep(5000);
        return;
    }
    const int w = m_fit.scaledWidth, h = m_fit.scaledHeight;
    if (!m_picture[0] || w != m_pictureWidth || h != m_pictureHeight) {
        av_freep(&m_picture[0]);
        // Zeroed first so that a failed allocation is tried again next time.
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
            // Forward again from the current frame: the main decoder is brought
            // to exactly after it.
            stopWorkers();
            // With m_current at 60 and a key at 50, the feed restarts at 50, m_current becomes 49,
            // and 50 to 60 are decoded without being shown; chooseNext then goes on with 61.
            if (m_current >= 0) {
                const int target = m_current;
                restartFeed(m_main, keyBefore(target));
                m_current = m_main.next - 1;
                while (m_current < target && !m_stop && showNext(m_current + 1)) {
                }
            }
        }
        bool paused, seek;
        {
            std::lock_guard<std::mutex> guard(m_commandLock);
            paused = m_paused;
            seek = m_seekPending;
        }
        // A seek that came with (or right after) a pause still shows its target.
        if (paused && !seek) {
            if (m_frame->width > 0)
                present(m_frame);
            else
                av_usleep(5000);
            continue;
        }
        {
            std::lock_guard<std::mutex> guard(m_commandLock);
            // Pausing again before chooseNext lets this pass go to the seek target, after which
            // the paused branch takes over.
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
    stopWorkers();
}
