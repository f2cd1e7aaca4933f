/* vynhost: hosts one registered control in a window of its own, with Xlib, GLib and the
   component layer's C interface only. It prints one line per step; on a failed step it prints
   the result in hex and exits 1.

   vynhost --progid NAME | --clsid {ID} [--size WxH] [--param NAME=VALUE]... [--bag FILE]
           [--save-bag FILE] [--verb properties] [--print-properties] [--seconds N]

   It runs for N seconds or until its window is closed (WM_DELETE_WINDOW) or destroyed by
   another client, whichever comes first; each ends it the same way, with status 0 when the
   control closes. */
#include "platform/component/vyncomponent.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* The control sits this far inside the host's window. */
#define MARGIN 8
/* One --param more than this makes parse fail, and the usage text is shown. */
#define MAX_PARAMS 64

/* The strings point into argv; nothing here is copied or freed. */
struct options {
    const char *progid;
    const char *clsid;
    int width, height;
    const char *params[MAX_PARAMS];
    int paramCount;
    const char *bag;
    const char *saveBag;
    int verbProperties;
    int printProperties;
    double seconds;
};

/* Status 2 tells a bad command line from a failed step, which gives 1. */
static int usage(void) {
    fprintf(stderr, "usage: vynhost --progid NAME | --clsid {ID} [--size WxH] "
                    "[--param NAME=VALUE]... [--bag FILE] [--save-bag FILE] "
                    "[--verb properties] [--print-properties] [--seconds N]\n");
    return 2;
}

/* Returns 1 for a usable command line and 0 otherwise. Options may come in any order; a repeated
   one overrides the earlier, except --param, which adds up. */
static int parse(int argc, char **argv, struct options *o) {
    memset(o, 0, sizeof *o);
    o->width = 320;
    o->height = 240;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        const char *v = i + 1 < argc ? argv[i + 1] : NULL;
        if (strcmp(a, "--print-properties") == 0) {
            o->printProperties = 1;
            continue;
        }
        /* Every option other than --print-properties needs a value, so one standing last on the
           line is refused. */
        if (!v)
            return 0;
        ++i;
        if (strcmp(a, "--progid") == 0) {
            o->progid = v;
        } else if (strcmp(a, "--clsid") == 0) {
            o->clsid = v;
        } else if (strcmp(a, "--size") == 0) {
            /* Catches trailing text: "320x240" converts two items and passes, "320x240px" converts
               three and is refused. */
            char extra;
            if (sscanf(v, "%dx%d%c", &o->width, &o->height, &extra) != 2 || o->width < 1 ||
                o->height < 1 || o->width > 8192 || o->height > 8192)
                return 0;
        } else if (strcmp(a, "--param") == 0) {
            if (!strchr(v, '=') || o->paramCount == MAX_PARAMS)
                return 0;
            /* Each stored entry is known to contain '=', which load_params relies on when it
               splits without a check. */
            o->params[o->paramCount++] = v;
        } else if (strcmp(a, "--bag") == 0) {
            o->bag = v;
        } else if (strcmp(a, "--save-bag") == 0) {
            o->saveBag = v;
        } else if (strcmp(a, "--verb") == 0) {
            if (strcmp(v, "properties") != 0)
                return 0;
            o->verbProperties = 1;
        } else if (strcmp(a, "--seconds") == 0) {
            char *end;
            o->seconds = strtod(v, &end);
            if (*end || o->seconds < 0)
                return 0;
        } else {
            return 0;
        }
    }
    /* Exactly one of the two names must be given: neither and both are refused alike. */
    return (o->progid != NULL) != (o->clsid != NULL);
}

/* Prints the step and its result; true when it succeeded. */
static int step(const char *what, int32_t result) {
    /* A negative result is a failure; the cast prints it as its 32-bit pattern, so -1 shows as
       0xFFFFFFFF. The flush lets a program reading through a pipe see each step as it happens. */
    printf("%s: 0x%08X\n", what, (unsigned)result);
    fflush(stdout);
    return result >= 0;
}

/* The control is NULL when creation failed or when main has already released it. */
static int fail(vyn_control *control, int32_t result) {
    fprintf(stderr, "vynhost: failed: 0x%08X\n", (unsigned)result);
    if (control)
        vyn_release(control);
    return 1;
}

/* The monotonic clock keeps the run time right when the system time is set meanwhile. */
static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

static int32_t print_properties(vyn_control *control) {
    uint32_t count = 0;
    int32_t result = vyn_property_count(control, &count);
    for (uint32_t i = 0; result >= 0 && i < count; ++i) {
        /* Reset to NULL each round, so the frees below never get a stale or unset pointer when a
           call fails early. */
        char *name = NULL;
        char *value = NULL;
        result = vyn_property_name(control, i, &name);
        if (result >= 0)
            result = vyn_get_property(control, name, &value);
        if (result >= 0)
            printf("property %s=%s\n", name, value);
        vyn_free(name);
        vyn_free(value);
    }
    fflush(stdout);
    return result;
}

/* Loads the --param pairs through a bag, as a page's parameters are. */
static int32_t load_params(vyn_control *control, const struct options *o) {
    vyn_bag *bag = vyn_bag_new();
    int32_t result = 0;
    for (int i = 0; result >= 0 && i < o->paramCount; ++i) {
        /* Only the first '=' splits: "url=a=b" sets url to "a=b". A name longer than 255 bytes is
           cut to fit the buffer. */
        const char *eq = strchr(o->params[i], '=');
        char name[256];
        size_t length = (size_t)(eq - o->params[i]);
        if (length >= sizeof name)
            length = sizeof name - 1;
        memcpy(name, o->params[i], length);
        name[length] = 0;
        result = vyn_bag_set(bag, name, eq + 1);
    }
    if (result >= 0)
        result = vyn_load(control, bag);
    vyn_bag_free(bag);
    return result;
}

/* The order matters: the control gets its state before activation, is pumped while active, and is
   printed and saved before it is closed. It is released before the window it sits in goes. */
int main(int argc, char **argv) {
    struct options o;
    if (!parse(argc, argv, &o))
        return usage();

    vyn_control *control = NULL;
    int32_t result = o.progid ? vyn_create_by_progid(o.progid, &control)
                              : vyn_create_by_clsid(o.clsid, &control);
    if (!step("create", result))
        return fail(NULL, result);
    uint32_t supported = 0, enabled = 0;
    /* Informative only: a control that cannot answer is hosted all the same. */
    if (vyn_safety(control, &supported, &enabled) >= 0)
        printf("safety: %u %u\n", supported, enabled);

    /* The control starts either from the bag or from vyn_init_new, not both. The --param pairs are
       loaded afterwards, on top of either. */
    if (o.bag) {
        vyn_bag *bag = vyn_bag_new();
        result = vyn_bag_load_file(bag, o.bag);
        if (result >= 0)
            result = vyn_load(control, bag);
        vyn_bag_free(bag);
        if (!step("load-bag", result))
            return fail(control, result);
    } else if (!step("init-new", result = vyn_init_new(control))) {
        return fail(control, result);
    }
    if (o.paramCount > 0 && !step("params", result = load_params(control, &o)))
        return fail(control, result);

    /* Without a display the control's toolkit says why, and activation fails. */
    Display *display = XOpenDisplay(NULL);
    Window window = 0;
    Atom closeAtom = None;
    if (display) {
        /* The margin is added on both sides: the default 320x240 control gets a 336x256 window. */
        window = XCreateSimpleWindow(
            display, DefaultRootWindow(display), 0, 0, (unsigned)(o.width + 2 * MARGIN),
            (unsigned)(o.height + 2 * MARGIN), 0, BlackPixel(display, DefaultScreen(display)),
            WhitePixel(display, DefaultScreen(display)));
        XStoreName(display, window, "vynhost");
        closeAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
        /* With this protocol set, a window manager asks by a ClientMessage instead of cutting the
           connection, so the loop can end in order. */
        XSetWMProtocols(display, window, &closeAtom, 1);
        /* Brings the ConfigureNotify and DestroyNotify events the loop below handles. */
        XSelectInput(display, window, StructureNotifyMask);
        XMapWindow(display, window);
        /* The server must have created the window before its id is handed to the control or
           printed for others to use. */
        XSync(display, False);
        printf("window: 0x%lx\n", (unsigned long)window);
    }
    result = vyn_activate(control, window, MARGIN, MARGIN, o.width, o.height);
    if (!step("activate", result)) {
        if (display)
            XCloseDisplay(display);
        return fail(control, result);
    }

    if (o.verbProperties && !step("properties", result = vyn_show_properties(control, window))) {
        XCloseDisplay(display);
        return fail(control, result);
    }

    const double end = now() + o.seconds;
    int closed = 0;
    int destroyed = 0;
    /* The body runs at least once, so with the default of 0 seconds pending events are still
       handled and the control is pumped once. */
    do {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            /* Takes the margins off again: a window resized to 416x316 gives the control 400x300. */
            if (event.type == ConfigureNotify && event.xconfigure.window == window) {
                const int w = event.xconfigure.width - 2 * MARGIN;
                const int h = event.xconfigure.height - 2 * MARGIN;
                vyn_move(control, MARGIN, MARGIN, w, h);
            } else if (event.type == ClientMessage && event.xclient.window == window &&
                       (Atom)event.xclient.data.l[0] == closeAtom) {
                closed = 1;
            } else if (event.type == DestroyNotify && event.xdestroywindow.window == window) {
                /* Kept apart from closed because the window no longer exists: destroying it again
                   at the end would raise an X error, which by default ends the program. */
                closed = destroyed = 1;
            }
        }
        vyn_pump(10);
    } while (!closed && now() < end);

    if (o.printProperties && !step("print-properties", result = print_properties(control))) {
        XCloseDisplay(display);
        return fail(control, result);
    }
    if (o.saveBag) {
        vyn_bag *bag = vyn_bag_new();
        int32_t saved = vyn_save(control, bag);
        /* Tells the two failures apart: it stays 1 when the control could not save into the bag,
           which reports the code, and becomes 0 when the file could not be written, which reports
           the reason. */
        int written = 1;
        if (saved >= 0) {
            saved = vyn_bag_save_file(bag, o.saveBag);
            written = saved >= 0;
        }
        if (!step("save-bag", saved)) {
            if (!written) {
                /* The file and why, not the code: a full or read-only folder is the user's to
                   mend. */
                fprintf(stderr, "vynhost: the property bag cannot be written to %s: %s\n",
                        o.saveBag, vyn_bag_error(bag));
                /* Freed only after vyn_bag_error has been read from it. */
                vyn_bag_free(bag);
                vyn_release(control);
                XCloseDisplay(display);
                return 1;
            }
            vyn_bag_free(bag);
            XCloseDisplay(display);
            return fail(control, saved);
        }
        vyn_bag_free(bag);
    }
    /* A failed close does not cut the cleanup short; its result is kept and decides the exit
       status at the end. */
    result = vyn_close(control);
    step("close", result);
    vyn_release(control);
    if (!destroyed)
        XDestroyWindow(display, window);
    XCloseDisplay(display);
    /* The control is already released, so fail gets NULL. */
    return result >= 0 ? 0 : fail(NULL, result);
}
