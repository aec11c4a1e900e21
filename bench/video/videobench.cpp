// Live H.264 to BGRA pictures through Reelview's picture callback, beside
// "ffmpeg -threads 1 -i clip -pix_fmt bgra -f null -" on the same clip: CPU
// seconds per frame and their ratio; then resident memory over minutes of
// live play.
//
//   videobench [--seconds N] [--minutes M] [--work DIR]
#include "dxrender/Dxrender.h"
#include "reelview/Reelview.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Needed by posix_spawn below, so that the senders run with this process's environment.
extern char** environ;

namespace {

// Counted in the event callback, read in main and set back to zero between the two parts of the
// run.
std::atomic<int> g_pictures{0};

int onEvent(int32_t event, void*, char*, int32_t, int32_t, int32_t, float, float)
{
    // The picture is counted and not touched, so the CPU time measured holds no work on the pixels
    // by the benchmark.
    if (event == REELVIEW_EVENT_PICTURE)
        ++g_pictures;
    return 0;
}

double cpuSeconds(int who)
{
    // User plus system time. For RUSAGE_CHILDREN a child counts only once it has been waited for.
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

long residentKiB()
{
    // Linux lists the resident size in this file as a line such as "VmRSS: 51200 kB", which gives
    // 51200. Other lines fail to match and are passed over; -1 means that the file or the line was
    // not found.
    FILE* f = fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kib = -1;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "VmRSS: %ld kB", &kib) == 1)
            break;
    fclose(f);
    return kib;
}

pid_t spawn(const std::string& command)
{
    pid_t pid = -1;
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return -1;
    return pid;
}

int waitFor(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    // Gives the child's exit code, or -1 when a signal ended it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int freeUdpPort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The address was zeroed, so its port is 0 and the kernel picks a free one; getsockname then
    // reads back which. The socket is closed again so that the player can take the port.
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    // The port is held in network byte order and has to be turned round on little-endian machines.
    return ntohs(a.sin_port);
}

Reelview_t* openPlayer(int port, void* window)
{
    inArg_t arg;
    // The player is the receiving end: this is the port that the ffmpeg sender is later pointed
    // at.
    snprintf(arg.url, sizeof arg.url, "rtp://127.0.0.1:%d", port);
    arg.callback = onEvent;
    arg.hwnd = window;
    arg.outputMode = 3; // pictures at their decoded size
    return Reelview_OpenUrl(arg);
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = 10;
    int minutes = 3;
    std::string work = "/tmp/videobench";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--seconds"))
            seconds = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--minutes"))
            minutes = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--work"))
            work = argv[i + 1];
    }
    // With the signal ignored, writing to a closed pipe or socket returns an error instead of
    // ending the process.
    signal(SIGPIPE, SIG_IGN);
    if (system(("mkdir -p '" + work + "'").c_str()) != 0)
        return 1;
    setenv("REELVIEW_BASE_DIR", work.c_str(), 1);
    // The settings go into the folder just named in REELVIEW_BASE_DIR, and both are in place
    // before the first player opens. If the file cannot be created, the run goes on without it.
    if (FILE* ini = fopen((work + "/Nuvplayer20170124.ini").c_str(), "w")) {
        fputs("[cache]\r\nnetcache=100\r\n", ini);
        fclose(ini);
    }
    const int frames = seconds * 25;
    const std::string clip = work + "/clip1080.mkv";
    printf("making %s (1920x1080, %d frames, H.264 without B-frames)\n", clip.c_str(), frames);
    fflush(stdout);
    // Repeated headers put the parameter sets at every key frame, so a receiver can start decoding
    // at any of them.
    if (system(("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25"
                " -frames:v " + std::to_string(frames) +
                " -c:v libx264 -preset veryfast -bf 0 -g 50 -pix_fmt yuv420p -x264-params repeat-headers=1 '" +
                clip + "'").c_str()) != 0)
        return 1;

    // ffmpeg's floor: one decoding thread, BGRA out, nothing written.
    const double ffmpegBefore = cpuSeconds(RUSAGE_CHILDREN);
    // system() waits for ffmpeg, so its time is in the children's total by the next reading. The
    // reading before it takes off what encoding the clip cost.
    if (system(("ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -i '" + clip +
                "' -pix_fmt bgra -f null -").c_str()) != 0)
        return 1;
    const double ffmpegCpu = cpuSeconds(RUSAGE_CHILDREN) - ffmpegBefore;

    // The suite: RTP from ffmpeg in real time, received, decoded and handed
    // over as BGRA pictures. Only this process's CPU time is counted.
    void* window = Dxrender_CreateRecordingWindow(1920, 1080, DXRENDER_KIND_BGRA);
    const int port = freeUdpPort();
    // The player opens before the sender starts, because RTP over UDP does not repeat packets sent
    // while nobody listens, and the first ones carry the key frame.
    Reelview_t* player = openPlayer(port, window);
    if (!player) {
        fprintf(stderr, "the player did not open\n");
        return 1;
    }
    // Read after opening, so the player's start-up is left out. The sender is a child process and
    // does not show in RUSAGE_SELF.
    const double suiteBefore = cpuSeconds(RUSAGE_SELF);
    const pid_t sender = spawn("exec ffmpeg -nostdin -hide_banner -loglevel error -re -i '" + clip +
                               "' -c copy -f rtp 'rtp://127.0.0.1:" + std::to_string(port) +
                               "?pkt_size=1400' > /dev/null");
    // The -re option sends at the clip's own pace, so a clip of 10 seconds keeps this waiting for
    // about 10 seconds.
    waitFor(sender);
    // Pictures still buffered when the sender ends get time to come through before the count and
    // the CPU time are read.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const int delivered = g_pictures;
    const double suiteCpu = cpuSeconds(RUSAGE_SELF) - suiteBefore;
    Reelview_CloseUrl(player);

    printf("\n%-58s %8s %10s %12s\n", "1080p H.264 -> BGRA", "frames", "CPU s", "CPU ms/frame");
    printf("%-58s %8d %10.3f %12.3f\n", "ffmpeg -threads 1 -i clip -pix_fmt bgra -f null -", frames,
           ffmpegCpu, 1000 * ffmpegCpu / frames);
    // Divided by the pictures delivered and not by the frames sent, so lost pictures do not make
    // the player look cheaper. For example, 1.5 s over 250 pictures is 6.000 ms; with none
    // delivered it prints 0.
    printf("%-58s %8d %10.3f %12.3f\n", "Reelview rtp:// -> picture callback (receive+decode+BGRA)",
           delivered, suiteCpu, delivered ? 1000 * suiteCpu / delivered : 0.0);
    if (delivered)
        printf("ratio Reelview / ffmpeg (CPU per frame): %.2f\n",
               (suiteCpu / delivered) / (ffmpegCpu / frames));
    fflush(stdout);

    if (minutes > 0) {
        printf("\nresident memory during %d min of live play (clip looped):\n", minutes);
        // Reset while no player is open, so the column below counts only this part's pictures.
        g_pictures = 0;
        const int loopPort = freeUdpPort();
        player = openPlayer(loopPort, window);
        if (!player)
            return 1;
        // The clip repeats without end, so this sender has to be stopped by a signal; exec makes
        // the pid ffmpeg's own.
        const pid_t loop = spawn("exec ffmpeg -nostdin -hide_banner -loglevel error -re -stream_loop -1 -i '" +
                                 clip + "' -c copy -f rtp 'rtp://127.0.0.1:" +
                                 std::to_string(loopPort) + "?pkt_size=1400' > /dev/null");
        const auto start = std::chrono::steady_clock::now();
        // Three minutes give t = 0, 15, ... 180, which is 13 lines. Each wait is measured from the
        // fixed start, so the time spent printing does not add up.
        for (int t = 0; t <= minutes * 60; t += 15) {
            std::this_thread::sleep_until(start + std::chrono::seconds(t));
            printf("  t=%4ds  RSS %7.1f MB  pictures %d\n", t, residentKiB() / 1024.0,
                   g_pictures.load());
            // Shows each line as it is taken, even when the output goes to a pipe or a file.
            fflush(stdout);
        }
        kill(loop, SIGTERM);
        waitFor(loop);
        Reelview_CloseUrl(player);
    }
    // Both players drew on this window, so it goes only after the last of them is closed.
    Dxrender_DestroyRecordingWindow(window);
    return 0;
}
