// RTSP with RTP interleaved on TCP from GStreamer's RTSP server: CPU time per
// frame of Streamclient's session (depacketising into H.264 units) beside
// "ffmpeg -rtsp_transport tcp -i url -c copy -f null -" on the same stream.
//
//   rtspbench [--seconds N] [--work DIR]
#include "streamclient/Streamclient.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program. Handing it to posix_spawn gives the children this
// process's environment, including PATH.
extern char** environ;

namespace {

// Both are set in the session's callbacks and read from main, hence atomic.
std::atomic<int> g_units{0};
std::atomic<bool> g_ended{false};

int onEvent(int event, void*)
{
    if (event == RTSP_EVENT_STREAM_ENDED)
        g_ended = true;
    return 0;
}

void onData(const char*, int, void*, float) { ++g_units; }

double cpuSeconds(int who)
{
    // User and system time are added: 1.50 s and 0.25 s give 1.75. With RUSAGE_CHILDREN the kernel
    // counts only children that have ended and been waited for.
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

pid_t spawn(const std::string& command)
{
    pid_t pid = -1;
    // Running through the shell lets a command hold quotes and redirections. The cast is needed
    // because posix_spawn takes non-const strings, though it does not change them.
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return -1;
    return pid;
}

// Starts the RTSP server on the clip; its port, or 0.
int startServer(const std::string& work, const std::string& clip, int lifetime, pid_t* pid)
{
    const std::string log = work + "/server.log";
    // A log from an earlier run could otherwise be read before the new server's shell empties it,
    // giving an old port.
    remove(log.c_str());
    *pid = spawn("exec /usr/bin/python3 " RTSPPEERS_DIR "/rtspserver.py --clip '" + clip
                 + "' --protocols tcp --lifetime " + std::to_string(lifetime) + " > '" + log + "'");
    // Up to 300 tries 50 ms apart, about 15 seconds.
    for (int i = 0; i < 300; ++i) {
        std::ifstream in(log);
        std::string word;
        int port = 0;
        // A log ending in "PORT 8554" gives 8554. If the number is not written yet, the read
        // fails, the loop ends and the next try opens the file afresh.
        while (in >> word)
            if (word == "PORT" && in >> port)
                return port;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

void stopServer(pid_t pid)
{
    // The server was started with exec, so this pid is Python itself and not a shell in front of
    // it.
    kill(pid, SIGTERM);
    int status = 0;
    // Waiting also adds the server's CPU time to RUSAGE_CHILDREN, so ffmpeg's figure has to be
    // read before this is called.
    waitpid(pid, &status, 0);
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = 20;
    std::string work = "/tmp/rtspbench";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--seconds"))
            seconds = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--work"))
            work = argv[i + 1];
    }
    if (system(("mkdir -p '" + work + "'").c_str()) != 0)
        return 1;
    const std::string clip = work + "/clip1080.mkv";
    printf("making %d s of 1080p H.264...\n", seconds);
    if (system(("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                "testsrc2=size=1920x1080:rate=25 -t "
                + std::to_string(seconds)
                + " -c:v libx264 -preset veryfast -bf 0 -g 25 -x264-params repeat-headers=1 '" + clip
                + "'")
                   .c_str())
        != 0)
        return 1;
    const int frames = seconds * 25;

    // ffmpeg receiving and copying the stream.
    pid_t server = 0;
    // The server's lifetime covers the clip twice and 30 seconds more: 70 seconds for a clip of
    // 20.
    int port = startServer(work, clip, seconds * 2 + 30, &server);
    if (!port)
        return 1;
    // Making the clip has already added to the children's time, so only the difference from here
    // belongs to ffmpeg.
    const double childBefore = cpuSeconds(RUSAGE_CHILDREN);
    const pid_t ffmpeg = spawn("ffmpeg -nostdin -hide_banner -loglevel error -rtsp_transport tcp -i "
                               "rtsp://127.0.0.1:" + std::to_string(port) + "/live -c copy -f null -");
    int status = 0;
    // Until ffmpeg has been waited for, its CPU time is missing from the children's total.
    waitpid(ffmpeg, &status, 0);
    const double ffmpegCpu = cpuSeconds(RUSAGE_CHILDREN) - childBefore;
    stopServer(server);

    // Streamclient's RTSP-over-TCP session on a fresh server.
    port = startServer(work, clip, seconds * 2 + 30, &server);
    if (!port)
        return 1;
    Rtsp_inArg_t a{};
    snprintf(a.url, sizeof a.url, "rtsp://127.0.0.1:%d/live", port);
    a.eventCallback = onEvent;
    a.dataCallback = onData;
    a.mode = RTSP_MODE_RTSP_TCP;
    // Taken before the session opens, so connecting and setting up count as well.
    const double selfBefore = cpuSeconds(RUSAGE_SELF);
    rtspcli_t* h = OpenRtspUrl(a);
    if (!h) {
        stopServer(server);
        return 1;
    }
    // Sleeping between checks keeps the polling itself out of the CPU time being measured.
    while (!g_ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Read before the session closes, which leaves its shutdown out.
    const double ourCpu = cpuSeconds(RUSAGE_SELF) - selfBefore;
    Close_Rtsp(h);
    stopServer(server);

    // The frames follow from the clip's length and the units from the data callback; the costs
    // below divide by the frames on both sides. For example, 0.05 s over 500 frames is 100 us.
    printf("frames: %d (received units: %d)\n", frames, g_units.load());
    printf("ffmpeg -rtsp_transport tcp -c copy: %.1f us CPU per frame\n", ffmpegCpu / frames * 1e6);
    printf("Streamclient RTSP over TCP:         %.1f us CPU per frame\n", ourCpu / frames * 1e6);
    printf("ratio Streamclient / ffmpeg: %.2f\n", ffmpegCpu > 0 ? ourCpu / ffmpegCpu : 0.0);
    return 0;
}
