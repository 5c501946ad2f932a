/* The X side of bench/platform/x11/cover_remap.sh, compiled by the script itself:
 *   cover_probe ROUNDS unmap|destroy|move|resize|lower|reparent|shape|unmanage
 * once the saver covers the screen, puts a window of its own in a colour nothing else uses over the whole
 * screen, below the cover, and a tiny one in a corner, then ROUNDS times takes the cover away (XUnmapWindow,
 * XDestroyWindow, a move to the screen's middle, a resize to 1x1, a restack below the coloured window, a
 * reparent into the tiny one, an empty bounding shape, or override-redirect cleared and then an unmap) and reads one pixel of the screen back to back until the colour is gone: the
 * cover is back. Prints one line per round: the ms from the request to the first read that no longer shows
 * the colour, and how many reads showed it.
 */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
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

static int Ignore(Display* d, XErrorEvent* e) {
    (void)d;
    (void)e;
    return 0;
}

/* The saver's cover: a mapped override-redirect top-level window named quorls, at least screen-sized. */
static Window FindCover(Display* d) {
    Window root = DefaultRootWindow(d), parent, *children = NULL;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        XClassHint hint = {0};
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable || !a.override_redirect) continue;
        if (a.width < DisplayWidth(d, 0) || !XGetClassHint(d, children[i], &hint)) continue;
        if (strcmp(hint.res_name, "quorls") == 0) found = children[i];
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    if (children) XFree(children);
    return found;
}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    int rounds = atoi(argv[1]);
    const char* how = argv[2];
    Display* d = XOpenDisplay(NULL);
    if (!d) return 1;
    XSetErrorHandler(Ignore);
    Window root = DefaultRootWindow(d);
    /* Made once the saver has captured the screen, so the colour is not in its picture. */
    for (int tries = 0; tries < 500 && !FindCover(d); ++tries) usleep(10000);
    unsigned long magenta = 0xFF00FF;
    XSetWindowAttributes attributes = {0};
    attributes.override_redirect = True;
    attributes.background_pixel = magenta;
    Window other = XCreateWindow(d, root, 0, 0, DisplayWidth(d, 0), DisplayHeight(d, 0), 0, CopyFromParent,
                                 InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapWindow(d, other);
    XLowerWindow(d, other);
    Window pocket = XCreateSimpleWindow(d, root, DisplayWidth(d, 0) - 4, DisplayHeight(d, 0) - 4, 2, 2, 0, 0, 0);
    XMapWindow(d, pocket);
    XSync(d, False);
    for (int round = 0; round < rounds; ++round) {
        Window cover = 0;
        for (int tries = 0; tries < 500 && !(cover = FindCover(d)); ++tries) usleep(10000);
        if (!cover) {
            printf("- no cover\n");
            return 1;
        }
        usleep(200000);  /* the grabs come back meanwhile */
        if (strcmp(how, "destroy") == 0) {
            XDestroyWindow(d, cover);
        } else if (strcmp(how, "move") == 0) {
            XMoveWindow(d, cover, DisplayWidth(d, 0) / 2, DisplayHeight(d, 0) / 2);
        } else if (strcmp(how, "resize") == 0) {
            XResizeWindow(d, cover, 1, 1);
        } else if (strcmp(how, "lower") == 0) {
            XWindowChanges changes = {0};
            changes.sibling = other;
            changes.stack_mode = Below;
            XConfigureWindow(d, cover, CWSibling | CWStackMode, &changes);
        } else if (strcmp(how, "reparent") == 0) {
            XReparentWindow(d, cover, pocket, 0, 0);
        } else if (strcmp(how, "shape") == 0) {
            XShapeCombineRectangles(d, cover, ShapeBounding, 0, 0, NULL, 0, ShapeSet, Unsorted);
        } else if (strcmp(how, "unmanage") == 0) {
            XSetWindowAttributes managed = {0};
            XChangeWindowAttributes(d, cover, CWOverrideRedirect, &managed);
            XUnmapWindow(d, cover);
        } else {
            XUnmapWindow(d, cover);
        }
        double start = NowMs();
        int shown = 0;
        double end = start;
        for (;;) {
            XImage* image = XGetImage(d, root, 10, 10, 1, 1, AllPlanes, ZPixmap);
            end = NowMs();
            int magentaShown = image && (XGetPixel(image, 0, 0) & 0xFFFFFF) == magenta;
            if (image) XDestroyImage(image);
            if (!magentaShown) break;
            ++shown;
            if (end - start > 5000) break;
        }
        printf("%.3f %d\n", end - start, shown);
        fflush(stdout);
    }
    return 0;
}
