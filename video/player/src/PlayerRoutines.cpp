/*
 * Stand-alone routines for a video player: a time-stamped log file, the layout of a picture in a
 * window, saving a picture as JPEG, BMP or PNG, the program's base folder, and a reader for
 * unsigned numbers in ini files. The log guards its file with its own lock, and the base folder is
 * worked out once per process. FitPicture takes zoom and pan from the caller's FitState and writes
 * the corrected pan and the layout back to it.
 */
#include "reelview/PlayerRoutines.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <sys/time.h>
#include <unistd.h>

// --- CLogFile ---------------------------------------------------------------

CLogFile::CLogFile() = default;

CLogFile::~CLogFile() { close(); }

// Starts a new log and closes the one open before. A null path just ends logging and returns
// false.
bool CLogFile::open(const char* path)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_file)
        fclose(m_file);
    m_file = nullptr;
    if (!path)
        return false;
    // Removing the old file first gives the log a new one: a process that still has the old file
    // open keeps its content, which "wb" alone would wipe.
    unlink(path);
    snprintf(m_path, sizeof m_path, "%s", path);
    m_file = fopen(path, "wb");
    return m_file != nullptr;
}

int32_t CLogFile::write(const char* text, bool enabled)
{
    if (!enabled)
        return 0;
    timeval now{};
    gettimeofday(&now, nullptr);
    // This runs before the lock is taken, hence localtime_r, which fills a local tm instead of
    // storage shared by the threads.
    tm local{};
    localtime_r(&now.tv_sec, &local);
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_file)
        return 0;
    snprintf(m_stamp, sizeof m_stamp, "%04d-%02d-%02d %02d:%02d:%02d:%03d  ", local.tm_year + 1900,
             local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
             static_cast<int>(now.tv_usec / 1000));
    fputs(m_stamp, m_file);
    fputs(text ? text : "", m_file);
    fputs("\r\n", m_file);
    // Each line is handed to the system at once, so the last lines before a crash still reach the
    // file.
    fflush(m_file);
    return 1;
}

void CLogFile::close()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_file)
        fclose(m_file);
    m_file = nullptr;
}

// --- FitPicture -------------------------------------------------------------

namespace {
// For n of 3 or more, the largest multiple of 4 not above n - 3. A multiple of 4 thus loses a
// whole step: 103 gives 100, but 100 gives 96.
int32_t roundDown4(int32_t n) { return ((n - 3) / 4) * 4; }
} // namespace

// D is where the picture stands in the window, S the equally large part of the scaled picture (SW
// x SH) shown there. Mode 1 fills the window whatever the picture's shape; mode 2 keeps the shape
// and leaves bars. On false, s is untouched, an earlier layout and its valid flag included.
bool FitPicture(int32_t displayMode, int32_t Ww, int32_t Wh, int32_t Pw, int32_t Ph, FitState& s)
{
    if (displayMode != 1 && displayMode != 2)
        return false;
    // Too small to hold a picture: nothing to fit (and no division by zero).
    if (Ww < 8 || Wh < 2 || Pw < 1 || Ph < 1)
        return false;
    const double a = static_cast<double>(Pw) / Ph;
    const double w = static_cast<double>(Ww) / Wh;
    const float z = s.zoom;
    int32_t SW, SH, dW, dH;
    DxRect D{}, S{};
    if (displayMode == 1) {
        dW = roundDown4(Ww);
        dH = Wh;
        D = {0, 0, dW, Wh};
        SW = roundDown4(static_cast<int32_t>(dW * z));
        // At zoom 1 the second rounding takes off 4 more (dW 160 gives 156), so SW is raised back:
        // the cut below needs SW >= dW.
        if (SW < dW)
            SW = dW;
        const float f = static_cast<float>(dW) / Wh;
        SH = static_cast<int32_t>(SW / f);
        if (SH < Wh)
            SH = Wh;
        // The cut starts centred; a positive panX moves it right, a positive panY moves it up.
        S.left = (SW - dW) / 2 + s.panX;
        S.right = S.left + dW;
        S.top = (SH - Wh) / 2 - s.panY;
        S.bottom = S.top + Wh;
    } else if (a >= w) {
        // The width is filled, with bars above and below. A 200 x 100 picture in a 104 x 100
        // window gets dW 100, h 50 and D {0, 25, 100, 75}. At zoom 2 the scaled size is 204 x 102
        // and, without pan, S is {52, 26, 152, 76}.
        SW = roundDown4(static_cast<int32_t>(Ww * z));
        SH = static_cast<int32_t>(SW / a);
        dW = roundDown4(Ww);
        int32_t h = static_cast<int32_t>(dW / a);
        if (h > Wh)
            h = Wh;
        dH = h;
        D = {0, (Wh - h) / 2, dW, (Wh - h) / 2 + h};
        if (SW < dW)
            SW = dW;
        if (SH < h)
            SH = h;
        S.left = (SW - dW) / 2 + s.panX;
        S.right = S.left + dW;
        S.top = (SH - h) / 2 - s.panY;
        S.bottom = S.top + h;
    } else {
        // The height is filled, with bars left and right. A 160 x 120 picture in a 164 x 120
        // window at zoom 1 gets D {2, 0, 162, 120}; SW is rounded to 156, then raised to 160, so
        // it is shown 1:1.
        SH = static_cast<int32_t>(Wh * z);
        SW = roundDown4(static_cast<int32_t>(SH * a));
        int32_t w2 = static_cast<int32_t>(Wh * a);
        if (w2 > Ww)
            w2 = roundDown4(Ww);
        dW = w2;
        dH = Wh;
        D = {(Ww - w2) / 2, 0, (Ww - w2) / 2 + w2, Wh};
        if (SW < w2)
            SW = w2;
        if (SH < Wh)
            SH = Wh;
        S.left = (SW - w2) / 2 + s.panX;
        S.right = S.left + w2;
        S.top = (SH - Wh) / 2 - s.panY;
        S.bottom = S.top + Wh;
    }
    // A very long shape can leave a side without a pixel: 1000 x 1 in a 104 x 100 window gives h =
    // 100 / 1000 = 0.
    if (SW < 1 || SH < 1 || dW < 1 || dH < 1)
        return false;

    // Stops the cut at the edges of the scaled picture and sets the pan to the value that just
    // reaches the edge. With SW 204 and dW 100, a panX of 60 puts S.right at 212; S becomes 104 to
    // 204 and panX 52.
    int32_t panX = s.panX, panY = s.panY;
    if (S.left < 0) {
        S.left = 0;
        S.right = std::min(SW, dW);
        panX = dW / 2 - SW / 2;
    }
    if (S.top < 0) {
        S.top = 0;
        S.bottom = std::min(SH, dH);
        panY = SH / 2 - dH / 2;
    }
    if (S.right > SW) {
        S.right = SW;
        S.left = std::max(SW - dW, 0);
        panX = SW / 2 - dW / 2;
    }
    if (S.bottom > SH) {
        S.bottom = SH;
        S.top = std::max(SH - dH, 0);
        panY = dH / 2 - SH / 2;
    }
    s.panX = panX;
    s.panY = panY;
    s.scaledWidth = SW;
    s.scaledHeight = SH;
    s.source = S;
    s.destination = D;
    s.valid = true;
    return true;
}

// --- SavePicture ------------------------------------------------------------

namespace {

// Converts the picture to the pixel format the encoder takes. JPEG takes
// full-range 4:2:0: a decoded picture's limited range is stretched to it, else
// the saved picture would lose contrast and shift its colours.
AVFrame* pictureFor(AVPixelFormat target, const uint8_t* const planes[], const int32_t strides[],
                    int32_t width, int32_t height, AVPixelFormat source)
{
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return nullptr;
    frame->format = target;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame, 32) < 0) {
        av_frame_free(&frame);
        return nullptr;
    }
    const bool same = source == target;
    // Equal formats need only a copy, done by rows because the strides may differ. Four planes and
    // strides are read even for packed formats, so both arrays need four entries.
    if (same) {
        int srcStrides[4] = {strides[0], strides[1], strides[2], strides[3]};
        const uint8_t* srcPlanes[4] = {planes[0], planes[1], planes[2], planes[3]};
        av_image_copy(frame->data, frame->linesize, srcPlanes, srcStrides, target, width, height);
        return frame;
    }
    SwsContext* sws = sws_getContext(width, height, source, width, height, target, SWS_BILINEAR,
                                     nullptr, nullptr, nullptr);
    if (!sws) {
        av_frame_free(&frame);
        return nullptr;
    }
    int srcStrides[4] = {strides[0], strides[1], strides[2], strides[3]};
    const int rows = sws_scale(sws, planes, srcStrides, 0, height, frame->data, frame->linesize);
    sws_freeContext(sws);
    // av_frame_free also sets frame to null, so a failed conversion returns null.
    if (rows <= 0)
        av_frame_free(&frame);
    return frame;
}

} // namespace

// Encodes into path + ".part" and renames that to path once it is complete, so a failed save
// leaves an older picture in place. Type 0 is JPEG, 1 is BMP, other values PNG. Returns 0, or -2
// on failure.
int32_t SavePicture(const uint8_t* const planes[], const int32_t strides[], int32_t width,
                    int32_t height, const char* path, int32_t pixelFormat, int32_t type)
{
    if (!planes || !strides || !path || !*path || width <= 0 || height <= 0)
        return -2;
    const std::string finalPath = path;
    const std::string partPath = finalPath + ".part";

    AVCodecID codecId = AV_CODEC_ID_PNG;
    AVPixelFormat encoderFormat = AV_PIX_FMT_RGB24;
    if (type == 0) {
        codecId = AV_CODEC_ID_MJPEG;
        encoderFormat = AV_PIX_FMT_YUVJ420P;
    } else if (type == 1) {
        codecId = AV_CODEC_ID_BMP;
        encoderFormat = AV_PIX_FMT_BGR24;
    }

    AVFormatContext* format = nullptr;
    AVCodecContext* encoder = nullptr;
    AVFrame* picture = nullptr;
    AVPacket* packet = nullptr;
    bool opened = false;
    bool ok = false;
    do {
        // The muxer is guessed from the extension of the final path, as ".part" would give nothing
        // to guess from.
        if (avformat_alloc_output_context2(&format, nullptr, nullptr, path) < 0 || !format)
            break;
        const AVCodec* codec = avcodec_find_encoder(codecId);
        AVStream* stream = codec ? avformat_new_stream(format, nullptr) : nullptr;
        encoder = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!stream || !encoder)
            break;
        encoder->width = width;
        encoder->height = height;
        encoder->time_base = AVRational{1, 1};
        encoder->pix_fmt = encoderFormat;
        encoder->color_range = AVCOL_RANGE_JPEG;
        if (avcodec_open2(encoder, codec, nullptr) < 0
            || avcodec_parameters_from_context(stream->codecpar, encoder) < 0)
            break;
        stream->time_base = encoder->time_base;

        // The picture goes to a neighbour file first; the image muxer writes
        // exactly the name it is given.
        av_freep(&format->url);
        format->url = av_strdup(partPath.c_str());
        // With "update" the image muxer takes the name as it stands, instead of reading a % in it
        // as a frame number pattern.
        if (format->oformat->priv_class && format->priv_data)
            av_opt_set_int(format->priv_data, "update", 1, AV_OPT_SEARCH_CHILDREN);
        if (!(format->oformat->flags & AVFMT_NOFILE)
            && avio_open(&format->pb, partPath.c_str(), AVIO_FLAG_WRITE) < 0)
            break;
        // From here on a part file may exist and a failure removes it; before this point a file of
        // that name is left alone.
        opened = true;
        if (avformat_write_header(format, nullptr) < 0)
            break;

        picture = pictureFor(encoderFormat, planes, strides, width, height,
                             static_cast<AVPixelFormat>(pixelFormat));
        packet = av_packet_alloc();
        if (!picture || !packet)
            break;
        picture->pts = 0;
        // The null frame ends the input, so that an encoder holding pictures back gives out its
        // packet.
        if (avcodec_send_frame(encoder, picture) < 0 || avcodec_send_frame(encoder, nullptr) < 0
            || avcodec_receive_packet(encoder, packet) < 0)
            break;
        packet->stream_index = stream->index;
        if (av_interleaved_write_frame(format, packet) < 0)
            break;
        ok = av_write_trailer(format) == 0;
    } while (false);

    // Closing comes before the rename, so the file is written out when it takes its final name.
    // Muxers with AVFMT_NOFILE handle their files themselves.
    if (format && !(format->oformat->flags & AVFMT_NOFILE))
        avio_closep(&format->pb);
    av_packet_free(&packet);
    av_frame_free(&picture);
    avcodec_free_context(&encoder);
    avformat_free_context(format);
    if (ok && rename(partPath.c_str(), finalPath.c_str()) != 0)
        ok = false;
    if (!ok && opened)
        unlink(partPath.c_str());
    return ok ? 0 : -2;
}

// --- Files beside the program -----------------------------------------------

const char* Reelview_BaseFolder()
{
    static std::string folder;
    static std::once_flag once;
    // Runs once and folder does not change afterwards, so the returned pointer stays valid while
    // the program runs and later changes to the environment have no effect.
    std::call_once(once, [] {
        // The player's own setting first, then the base folder of the
        // station that hosts it, so that one program keeps one base folder.
        for (const char* name : {"REELVIEW_BASE_DIR", "SKYLOOK_HOME"}) {
            if (const char* env = getenv(name); env && *env) {
                folder = env;
                return;
            }
        }
        char exe[4096];
        // readlink adds no terminator, hence the byte kept free. /opt/app/player gives /opt/app.
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n > 0) {
            exe[n] = '\0';
            folder = exe;
            folder.erase(folder.find_last_of('/') == std::string::npos ? 0
                                                                       : folder.find_last_of('/'));
        }
        if (folder.empty())
            folder = ".";
    });
    return folder.c_str();
}

// Section and key are compared without regard to case, and the first matching key decides, even
// when its value is unusable and fallback is returned.
uint32_t ReadIniUInt(const char* path, const char* section, const char* key, uint32_t fallback)
{
    FILE* file = path ? fopen(path, "rb") : nullptr;
    if (!file)
        return fallback;
    auto trim = [](std::string s) {
        const auto b = s.find_first_not_of(" \t\r\n");
        const auto e = s.find_last_not_of(" \t\r\n");
        return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    };
    auto same = [](const std::string& x, const char* y) {
        return strcasecmp(x.c_str(), y) == 0;
    };
    uint32_t result = fallback;
    bool inSection = false;
    char line[1024];
    while (fgets(line, sizeof line, file)) {
        const std::string text = trim(line);
        if (text.empty() || text[0] == ';' || text[0] == '#')
            continue;
        if (text[0] == '[') {
            const auto close = text.find(']');
            // A header without ']' matches no section, so the keys below it are skipped.
            inSection = close != std::string::npos && same(trim(text.substr(1, close - 1)), section);
            continue;
        }
        const auto eq = text.find('=');
        if (!inSection || eq == std::string::npos || !same(trim(text.substr(0, eq)), key))
            continue;
        const std::string value = trim(text.substr(eq + 1));
        // The digit test keeps out a minus sign, which strtoul would accept and wrap: "-5" gives
        // the fallback, "25 fps" gives 25.
        if (value.empty() || !isdigit(static_cast<unsigned char>(value[0])))
            break;
        result = static_cast<uint32_t>(strtoul(value.c_str(), nullptr, 10));
        break;
    }
    fclose(file);
    return result;
}
