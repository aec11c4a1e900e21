/* A host written in C from the library's C signatures alone, as a plain
 * C program would be: it loads libTerrastage.so by name, starts the globe in
 * its own X window, starts area drawing with that window's id as the notify
 * window, receives the notifications through setNotifyCallback and prints
 * them with the area it reads back. It never calls Uninitosg: it returns
 * from main when its time is up or after the first notification.
 *
 * usage: terrastage_c_host LIBRARY DATA_FOLDER SECONDS [callback|none]
 */
#include <X11/Xlib.h>

#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef struct HWND__* HWND;
typedef struct
{
    uintptr_t dwData;
    uint32_t cbData;
    void* lpData;
} Record;
typedef intptr_t (*NotifyProc)(HWND, unsigned, uintptr_t, intptr_t);

static void (*Initosg)(void*, int, int, HWND, const char*);
static void (*setRegionalMode)(HWND);
static void (*getAirArea)(double*);
static void (*setNotifyCallback)(NotifyProc);

static HWND g_window;
static volatile int g_notified;

static intptr_t onNotify(HWND window, unsigned message, uintptr_t code, intptr_t lParam)
{
    const Record* record = (const Record*)lParam;
    double area = 0;
    getAirArea(&area);
    printf("notify %u code %lu bytes %u to %s window area %.1f\n", message, (unsigned long)code,
           (unsigned)record->cbData, window == g_window ? "my" : "another", area);
    fflush(stdout);
    g_notified = 1;
    return 0;
}

static void* need(void* lib, const char* name)
{
    void* fn = dlsym(lib, name);
    if (!fn) {
        fprintf(stderr, "no %s\n", name);
        exit(1);
    }
    return fn;
}

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: terrastage_c_host LIBRARY DATA_FOLDER SECONDS [callback|none]\n");
        return 2;
    }
    const double seconds = atof(argv[3]);
    const int useCallback = argc < 5 || strcmp(argv[4], "none") != 0;
    XInitThreads();
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "no X display\n");
        return 1;
    }
    void* lib = dlopen(argv[1], RTLD_NOW);
    if (!lib) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    *(void**)&Initosg = need(lib, "Initosg");
    *(void**)&setRegionalMode = need(lib, "setRegionalMode");
    *(void**)&getAirArea = need(lib, "getAirArea");
    *(void**)&setNotifyCallback = need(lib, "setNotifyCallback");

    const int width = 320, height = 240;
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, width, height, 0, 0, 0);
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    for (XEvent ev;;) {
        XNextEvent(display, &ev);
        if (ev.type == MapNotify)
            break;
    }
    g_window = (HWND)(uintptr_t)window;
    if (useCallback)
        setNotifyCallback(&onNotify);
    Initosg(NULL, width, height, g_window, argv[2]);
    setRegionalMode(g_window);
    printf("globe started in window 0x%lx\n", (unsigned long)window);
    fflush(stdout);

    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        while (XPending(display)) {
            XEvent ev;
            XNextEvent(display, &ev);
        }
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (g_notified || (now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9 > seconds)
            break;
        usleep(20000);
    }
    /* no Uninitosg: the library has to stop its render thread itself */
    printf("bye\n");
    fflush(stdout);
    return 0;
}
