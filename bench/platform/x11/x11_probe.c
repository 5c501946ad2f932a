/* The X side of bench/platform/x11/x11_cpu.sh, compiled by the script itself:
 *   x11_probe paint                 puts a colourful picture on the root window
 *   x11_probe launch [--status] -- COMMAND...
 *                                   starts COMMAND, waits for a screen-sized window of it to map (its
 *                                   background is none: the captured picture is on screen from then on)
 *                                   and prints "PID MAP_MS TICK_MS": milliseconds from the start to the
 *                                   map and, with --status, to the first tick, which paints the top-left
 *                                   pixel pure green or pure red (the seed before it paints it black);
 *                                   "-" for what was not seen.
 *   x11_probe ticker POINTS         the floor of a saver: a screen-sized window and, ten times a second,
 *                                   POINTS random points in one colour sent in one write, and nothing else
 * The started program keeps running after the probe exits.
 */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double NowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static unsigned long Picture(int x, int y, int w, int h) {
    /* Smooth colour fields with a little grain, like a desktop photograph. */
    unsigned r = (unsigned)(255 * x / w);
    unsigned g = (unsigned)(255 * y / h);
    unsigned b = (unsigned)(255 - 255 * (x + y) / (w + h));
    unsigned grain = (unsigned)((x * 7919u + y * 104729u) % 32u);
    r = r > 223 ? r : r + grain;
    g = g > 223 ? g : g + grain;
    return (unsigned long)r << 16 | (unsigned long)g << 8 | b;
}

static int Paint(Display* d) {
    int screen = DefaultScreen(d);
    Window root = RootWindow(d, screen);
    int w = DisplayWidth(d, screen), h = DisplayHeight(d, screen);
    Pixmap pixmap = XCreatePixmap(d, root, (unsigned)w, (unsigned)h, (unsigned)DefaultDepth(d, screen));
    GC gc = XCreateGC(d, pixmap, 0, NULL);
    XImage* row = XCreateImage(d, DefaultVisual(d, screen), (unsigned)DefaultDepth(d, screen), ZPixmap, 0, NULL,
                               (unsigned)w, 1, 32, 0);
    row->data = calloc((size_t)row->bytes_per_line, 1);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) XPutPixel(row, x, 0, Picture(x, y, w, h));
        XPutImage(d, pixmap, gc, row, 0, 0, 0, y, (unsigned)w, 1);
    }
    XDestroyImage(row);
    XSetWindowBackgroundPixmap(d, root, pixmap);
    XClearWindow(d, root);
    /* The picture stays when the probe goes. */
    XSetCloseDownMode(d, RetainPermanent);
    XSync(d, False);
    return 0;
}

static unsigned long ReadCorner(Display* d, Window root) {
    XImage* image = XGetImage(d, root, 0, 0, 1, 1, AllPlanes, ZPixmap);
    unsigned long pixel = image ? XGetPixel(image, 0, 0) : 0;
    if (image) XDestroyImage(image);
    return pixel;
}

static int Launch(Display* d, int status, char** command) {
    int screen = DefaultScreen(d);
    Window root = RootWindow(d, screen);
    int w = DisplayWidth(d, screen), h = DisplayHeight(d, screen);
    Visual* visual = DefaultVisual(d, screen);
    unsigned long green = visual->green_mask, red = visual->red_mask;
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, False);
    double start = NowMs();
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        setsid();
        execvp(command[0], command);
        _exit(127);
    }
    double mapped = -1;
    while (mapped < 0 && NowMs() - start < 20000) {
        if (!XPending(d)) {
            struct pollfd wait = {ConnectionNumber(d), POLLIN, 0};
            poll(&wait, 1, 100);
            continue;
        }
        XEvent e;
        XNextEvent(d, &e);
        if (e.type != MapNotify) continue;
        XWindowAttributes a;
        if (XGetWindowAttributes(d, e.xmap.window, &a) && a.width >= w && a.height >= h) mapped = NowMs() - start;
    }
    double first = -1;
    while (status && mapped >= 0 && first < 0 && NowMs() - start < 20000) {
        unsigned long corner = ReadCorner(d, root);
        if (corner == green || corner == red) first = NowMs() - start;
        else usleep(1000);
    }
    printf("%d ", (int)pid);
    if (mapped >= 0) printf("%.0f ", mapped);
    else printf("- ");
    if (first >= 0) printf("%.0f\n", first);
    else printf("-\n");
    return mapped >= 0 ? 0 : 1;
}

static int Ticker(Display* d, int points) {
    Window root = DefaultRootWindow(d);
    XWindowAttributes screen;
    XGetWindowAttributes(d, root, &screen);
    XSetWindowAttributes attributes;
    attributes.override_redirect = True;
    attributes.background_pixmap = None;
    Window w = XCreateWindow(d, root, 0, 0, (unsigned)screen.width, (unsigned)screen.height, 0, CopyFromParent,
                             InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixmap, &attributes);
    XMapRaised(d, w);
    GC gc = XCreateGC(d, w, 0, NULL);
    XPoint* at = calloc((size_t)(points > 0 ? points : 1), sizeof *at);
    unsigned seed = 1;
    for (;;) {
        for (int i = 0; i < points; ++i) {
            at[i].x = (short)(rand_r(&seed) % screen.width);
            at[i].y = (short)(rand_r(&seed) % screen.height);
        }
        XSetForeground(d, gc, 0);
        if (points > 0) XDrawPoints(d, w, gc, at, points, CoordModeOrigin);
        XFlush(d);
        usleep(100 * 1000);
    }
}

int main(int argc, char** argv) {
    Display* d = XOpenDisplay(NULL);
    if (d == NULL) {
        fprintf(stderr, "x11_probe: cannot open the display\n");
        return 2;
    }
    if (argc == 2 && strcmp(argv[1], "paint") == 0) return Paint(d);
    if (argc >= 4 && strcmp(argv[1], "launch") == 0) {
        int status = strcmp(argv[2], "--status") == 0;
        int dash = status ? 3 : 2;
        if (dash < argc && strcmp(argv[dash], "--") == 0 && dash + 1 < argc) return Launch(d, status, argv + dash + 1);
    }
    if (argc == 3 && strcmp(argv[1], "ticker") == 0) return Ticker(d, atoi(argv[2]));
    fprintf(stderr, "usage: x11_probe paint | launch [--status] -- COMMAND... | ticker POINTS\n");
    return 2;
}
