// terrastagedemo: a host program that is not a plug-in host. It opens a
// plain X window, loads libTerrastage.so at run time, resolves the C
// functions by name, starts the globe in the window and prints the
// notifications it receives with the results it reads back.
#include <terrastage/TerrastageApi.h>

#include <compat/cstring.h>
#include <compat/library.h>
#include <compat/textcodec.h>
#include <compat/winmsg.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Filled by api.load() in main() and shared by onNotify() and the feeder thread; no function in it
// may be called before that load succeeds.
TerrastageApi api;

void usage()
{
    std::puts("usage: terrastagedemo --data DIR [--mode none|area|line|point|measure|frame|tracks]\n"
              "                      [--size WxH] [--quit-after SECONDS] [--lib PATH]");
}

// What the globe tells the host, and what the host then reads back.
LRESULT onNotify(UINT msg, WPARAM code, LPARAM record)
{
    // Texts from the library are converted from the local code page to UTF-8 before printing.
    std::printf("notify %u code %lu \"%s\"\n", msg, static_cast<unsigned long>(code),
                compat::LocalToUtf8(compat::RecordText(record)).c_str());
    if (msg == WM_NOTIFY_AREA || msg == WM_NOTIFY_AIRLINE) {
        double value = 0;
        std::vector<double> points;
        if (msg == WM_NOTIFY_AREA) {
            api.getAirArea(&value);
            api.getAirAreaPoints(&points);
        } else {
            api.getAirLineDistance(&value);
            api.getAirLinePoints(&points);
        }
        std::printf("  %s %.3f, %zu points:", msg == WM_NOTIFY_AREA ? "area m2" : "length m", value,
                    points.size() / 2);
        // The points are a flat list of coordinate pairs, so six values print as three points; the
        // i + 1 test leaves out an unpaired last value.
        for (size_t i = 0; i + 1 < points.size(); i += 2)
            std::printf(" (%.6f, %.6f)", points[i], points[i + 1]);
        std::printf("\n");
    } else if (msg == WM_NOTIFY_MARKPOINT) {
        char id[20], image[20], type[10];
        float lon = 0, lat = 0;
        bool highlighted = false;
        int kind = 0;
        api.getPointInfor(id, image, type, &lon, &lat, &highlighted, &kind);
        std::printf("  mark %s image %s type %s at (%.6f, %.6f) highlighted %d by %s\n",
                    compat::LocalToUtf8(id).c_str(), compat::LocalToUtf8(image).c_str(), type, lon, lat,
                    int(highlighted), kind ? "double click" : "right click");
    } else if (msg == WM_NOTIFY_FRAME) {
        char name[20];
        api.getPolygonInfor(name);
        std::printf("  frame %s\n", compat::LocalToUtf8(name).c_str());
    }
    // Flushed per notification so that the output shows up promptly when stdout is a pipe or file.
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string data, mode = "none", lib = compat::libraryFile("Terrastage.dll");
    int width = 800, height = 600;
    double quitAfter = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // v is null for the last argument, so an option without its value matches no branch and
        // ends in the usage text. Matching branches step i past the value.
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--data" && v)
            data = argv[++i];
        else if (a == "--mode" && v)
            mode = argv[++i];
        else if (a == "--lib" && v)
            lib = argv[++i];
        else if (a == "--quit-after" && v)
            quitAfter = std::atof(argv[++i]);
        else if (a == "--size" && v && std::sscanf(argv[++i], "%dx%d", &width, &height) == 2)
            ;
        else {
            usage();
            return 2;
        }
    }
    // --data is the one required option.
    if (data.empty()) {
        usage();
        return 2;
    }
    // Must come before any other Xlib call in the process.
    XInitThreads(); // the globe's render thread uses Xlib too
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "terrastagedemo: no X display\n");
        return 1;
    }
    std::string error;
    // Loaded before the window is created, so a missing library ends the program without showing
    // one.
    if (!api.load(lib, error)) {
        std::fprintf(stderr, "terrastagedemo: %s\n", error.c_str());
        return 1;
    }
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, unsigned(width),
                                              unsigned(height), 0, 0, 0);
    XStoreName(display, window, "Terrastage");
    Atom close = XInternAtom(display, "WM_DELETE_WINDOW", False);
    // With this protocol set, the window manager asks for closing by a ClientMessage, which the
    // main loop handles, instead of cutting the connection.
    XSetWMProtocols(display, window, &close, 1);
    // Mouse buttons stay with the globe: X gives them to one client only.
    XSelectInput(display, window, StructureNotifyMask);
    // Mapped after StructureNotifyMask is selected, since otherwise the MapNotify awaited below
    // would not be delivered. The loop holds back the globe's start until the window is mapped and
    // drops other events meanwhile.
    XMapWindow(display, window);
    for (XEvent ev;;) {
        XNextEvent(display, &ev);
        if (ev.type == MapNotify)
            break;
    }

    // This handle stands for onNotify() and is what the modes below pass as receiver; it is
    // separate from the globe's window handle.
    const HWND receiver = compat::RegisterReceiver(&onNotify);
    // An X window ID is an integer, so it is widened to pointer size before being cast to the
    // handle type.
    const HWND globe = reinterpret_cast<HWND>(static_cast<uintptr_t>(window));
    api.Initosg(nullptr, width, height, globe, data.c_str());
    std::printf("globe started in window 0x%lx, mode %s\n", static_cast<unsigned long>(window), mode.c_str());
    std::fflush(stdout);

    // Tells both the main loop and the feeder thread to stop, hence atomic.
    std::atomic<bool> running{true};
    std::thread feeder;
    // The mode is not checked: "none" or an unknown word matches no branch and just the globe
    // runs.
    if (mode == "area") {
        api.setRegionalMode(receiver);
    } else if (mode == "line") {
        api.setAirlineMode(receiver);
    } else if (mode == "measure") {
        api.openRanging(data.c_str());
    } else if (mode == "point") {
        api.addTargetPoint(receiver, "00001", "IMG-0001", "2", 110.0f, 30.0f, data.c_str());
        api.Quick_Local(110.0, 30.0);
    } else if (mode == "frame") {
        api.LoadSpliceMarkLayers(receiver, "frame1", 110.0, 30.0, 0, 30.0, 0, 0, 5420, 3560, 0.05, true);
        api.Quick_Local(110.0, 30.0);
    } else if (mode == "tracks") {
        // a car driving east from another thread
        feeder = std::thread([&] {
            // Moves 0.0001 degrees east per step, so i = 100 sends "110.010000,30.000000,2". 2000
            // steps of 50 ms take at least 100 seconds, unless running is cleared first.
            for (int i = 0; running && i < 2000; ++i) {
                const std::string rec = compat::FormatC("%.6f,%.6f,2", 110.0 + i * 0.0001, 30.0);
                // Arrays of one entry each, matching the count of 1; rec must stay alive until
                // drawMapPoint() returns because recs points into it.
                const char* ids[] = {"00001"};
                const char* recs[] = {rec.c_str()};
                api.drawMapPoint(ids, recs, 1, data.c_str());
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        api.Quick_Local(110.0, 30.0);
    }

    const auto start = std::chrono::steady_clock::now();
    while (running) {
        // Takes the X events already waiting without blocking, so the compat messages below get
        // their turn in each pass.
        while (XPending(display)) {
            XEvent ev;
            XNextEvent(display, &ev);
            if (ev.type == ClientMessage && Atom(ev.xclient.data.l[0]) == close)
                running = false;
        }
        compat::WaitPendingMessages(20);
        // Tested once per pass, so the program may run slightly past the limit. A value of 0,
        // which atof() also gives for text that is no number, means no limit.
        if (quitAfter > 0 && std::chrono::steady_clock::now() - start > std::chrono::duration<double>(quitAfter))
            running = false;
    }
    // The feeder uses local variables by reference and calls into the globe, so it must have ended
    // before Uninitosg() and before main() returns. With running false it stops after its current
    // step.
    if (feeder.joinable())
        feeder.join();
    // The globe is shut down while its window and the receiver still exist; the display connection
    // is closed last.
    api.Uninitosg();
    compat::UnregisterReceiver(receiver);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    std::puts("bye");
    return 0;
}
