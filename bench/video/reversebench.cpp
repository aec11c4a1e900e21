// Backward play of an H.264 file: how long the picture stands still at the
// group boundaries, beside the time ffmpeg takes to decode one group (what a
// player that decodes a group only when it needs it stands still for).
//
//   reversebench [--groups N] [--work DIR]
#include "dxrender/Dxrender.h"
#include "reelview/Reelview.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// This one number sets the encoder's key frame distance and the length of ffmpeg's timed decode,
// so both sides are measured on equal groups. At 25 pictures a second a group lasts 2 seconds.
const int kGroup = 50;

// Guards g_presents, which the present callback extends while main polls its size.
std::mutex g_lock;
std::vector<Clock::time_point> g_presents;
// Starts at -1 so that a test for position 0 cannot pass before an event has reported a position.
std::atomic<int> g_position{-1};
std::atomic<int> g_ended{0};

void onPresent(void*, const uint8_t*, int32_t, int32_t)
{
    // Only the moment of each present is kept; the pixels are not looked at.
    std::lock_guard<std::mutex> guard(g_lock);
    g_presents.push_back(Clock::now());
}

int presents()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return int(g_presents.size());
}

int onEvent(int32_t event, void*, char*, int32_t, int32_t a, int32_t, float, float)
{
    if (event == REELVIEW_EVENT_FILE_POSITION)
        g_position = a;
    if (event == REELVIEW_EVENT_FILE_END)
        ++g_ended;
    return 0;
}

// The condition is a plain function pointer, so lambdas passed here cannot capture and must work
// on globals or statics. The 10 ms polling does not blur the results, because the presents are
// timed in their callback.
bool waitUntil(bool (*done)(), int seconds)
{
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (!done() && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Asked once more, so a condition met during the last sleep still counts.
    return done();
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Wall time of one ffmpeg run, in milliseconds.
double timed(const std::string& command)
{
    const auto start = Clock::now();
    if (system(command.c_str()) != 0)
        return -1;
    return ms(Clock::now() - start);
}

} // namespace

int main(int argc, char** argv)
{
    int groups = 4;
    std::string work = "/tmp/reversebench";
    // Options come in pairs. An unknown name is skipped together with its value, and a last name
    // without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        // Backward play needs at least two groups to cross a group boundary.
        if (!strcmp(argv[i], "--groups"))
            groups = std::max(2, atoi(argv[i + 1]));
        else if (!strcmp(argv[i], "--work"))
            work = argv[i + 1];
    }
    if (system(("mkdir -p '" + work + "'").c_str()) != 0)
        return 1;
    setenv("REELVIEW_BASE_DIR", work.c_str(), 1);
    const int frames = groups * kGroup;
    const std::string clip = work + "/clip1080.264";
    printf("making %s (1920x1080, %d frames, a key frame every %d)\n", clip.c_str(), frames, kGroup);
    fflush(stdout);
    // With scenecut=0 the encoder adds no key frames of its own, so they fall exactly at pictures
    // 0, 50, 100 and so on.
    if (system(("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25"
                " -frames:v " + std::to_string(frames) + " -c:v libx264 -preset veryfast -bf 0 -g " +
                std::to_string(kGroup) + " -x264-params repeat-headers=1:scenecut=0 -pix_fmt yuv420p '" +
                clip + "'").c_str()) != 0)
        return 1;

    // The peer: ffmpeg decoding one group on one thread (its start-up, timed
    // with one frame, taken off).
    const std::string ffmpeg = "ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -i '" + clip + "' ";
    const double one = timed(ffmpeg + "-frames:v 1 -f null -");
    const double group = timed(ffmpeg + "-frames:v " + std::to_string(kGroup) + " -f null -");
    // If one picture takes 60 ms and fifty take 360 ms, the group is put at 300 ms. The first
    // picture's own decoding is taken off along with the start-up.
    const double ffmpegGroup = group - one;

    // The suite: play to the end, then backward to the first picture.
    void* window = Dxrender_CreateRecordingWindow(324, 180, DXRENDER_KIND_BGRA);
    // The observer is set before the player opens, so no forward present goes uncounted.
    Dxrender_ObserveRecordingWindow(window, onPresent, nullptr);
    inArg_t arg;
    snprintf(arg.url, sizeof arg.url, "%s", clip.c_str());
    arg.callback = onEvent;
    arg.hwnd = window;
    Reelview_t* player = Reelview_OpenUrl(arg);
    // The limit grows with the clip: 200 frames give 60 + 8 = 68 seconds.
    if (!player || !waitUntil([] { return g_ended > 0; }, 60 + frames / 25)) {
        fprintf(stderr, "the player did not play the file to its end\n");
        return 1;
    }
    // Leaves time for presents still under way at the end event. One arriving after the count
    // below would pass for the first backward picture.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int forward = presents();
    // Taken before the retries, so time spent until the player accepts the call is part of the
    // first wait.
    const auto asked = Clock::now();
    while (Reelview_ResetandPause(player, 1) != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    static int s_target;
    // Forward play ended on the last picture, so one fewer is expected on the way back: 200
    // forward presents and 200 frames give 200 + 199 = 399. The variable is static so that the
    // lambda below can read it without a capture.
    s_target = forward + frames - 1;
    if (!waitUntil([] { return presents() >= s_target && g_position == 0; }, 60 + frames / 10)) {
        fprintf(stderr, "backward play did not reach the first picture (%d presents)\n", presents());
        return 1;
    }
    Reelview_CloseUrl(player);
    Dxrender_DestroyRecordingWindow(window);

    std::vector<double> gaps;
    double firstWait = 0;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        // The index of the first backward present equals the number of forward ones. The gaps
        // start one later, so the first wait is not among them: 199 backward presents give 198
        // gaps.
        firstWait = ms(g_presents[size_t(forward)] - asked);
        for (size_t i = size_t(forward) + 1; i < g_presents.size(); ++i)
            gaps.push_back(ms(g_presents[i] - g_presents[i - 1]));
    }
    std::vector<double> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    const double longest = sorted.back();
    // With an even count this is the upper of the two middle values, as with index 99 of 198 gaps.
    const double median = sorted[sorted.size() / 2];

    printf("\n1080p, groups of %d pictures, backward play at 25 pictures a second\n", kGroup);
    printf("%-62s %10.1f ms\n", "ffmpeg -threads 1: decoding one group (start-up taken off)", ffmpegGroup);
    printf("%-62s %10.1f ms\n", "Reelview: wait for the first backward picture (one group)", firstWait);
    printf("%-62s %10.1f ms\n", "Reelview: median time between backward pictures", median);
    printf("%-62s %10.1f ms\n", "Reelview: longest time between backward pictures", longest);
    if (ffmpegGroup > 0)
        printf("ratio longest standstill / ffmpeg's group decode: %.2f\n", longest / ffmpegGroup);
    return 0;
}
