/* dispdemo in a real X window (run under Xvfb with a 1920 x 1080 screen):
 * the boot screen is on the screen after the fade-in, and closing the window
 * the way a window manager does (WM_DELETE_WINDOW) ends the program with
 * status 0.
 *
 * Usage: test_window PATH_TO_DISPDEMO SCREENSHOT.ppm */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <stdbool.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "boot_screen_check.h"
#include "check.h"

int check_failures;

#define WINDOW_TITLE "LVGL Simulator"

static void sleep_ms(long ms)
{
    struct timespec ts = { ms / 1000, (ms % 1000) * 1000000L };
    nanosleep(&ts, NULL);
}

/* A window that went away between lookup and use is a failed check, not the
 * end of the test. */
static int note_x_error(Display *dpy, XErrorEvent *ev)
{
    char text[256];

    XGetErrorText(dpy, ev->error_code, text, sizeof(text));
    CHECK(0, "X error: %s", text);
    return 0;
}

static pid_t start_dispdemo(const char *path)
{
    pid_t pid = fork();

    if (pid == 0) {
        int out = open("dispdemo-window.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open("dispdemo-window.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        unsetenv("LV_SIM_WINDOW_WIDTH");
        unsetenv("LV_SIM_WINDOW_HEIGHT");
        unsetenv("SDL_VIDEODRIVER");
        /* In sanitized builds: under X11, SDL loads libdbus and unloads it at
         * SDL_Quit, leaving allocations that cannot be traced once the
         * library is gone. The program's own objects are leak-checked along
         * the same close path by test_sdl_sw. */
        setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
        execl(path, path, (char *)NULL);
        _exit(127);
    }
    return pid;
}

static Window find_window(Display *dpy, Window w)
{
    char *name = NULL;
    Window found = 0;

    if (XFetchName(dpy, w, &name) && name != NULL) {
        if (strcmp(name, WINDOW_TITLE) == 0) {
            found = w;
        }
        XFree(name);
    }

    Window root;
    Window parent;
    Window *children = NULL;
    unsigned int n = 0;
    if (found == 0 && XQueryTree(dpy, w, &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n && found == 0; i++) {
            found = find_window(dpy, children[i]);
        }
    }
    if (children != NULL) {
        XFree(children);
    }
    return found;
}

static Window wait_for_window(Display *dpy, int timeout_ms)
{
    for (int waited = 0; waited < timeout_ms; waited += 50) {
        XWindowAttributes attr;
        Window w = find_window(dpy, DefaultRootWindow(dpy));

        if (w != 0 && XGetWindowAttributes(dpy, w, &attr) && attr.map_state == IsViewable) {
            return w;
        }
        sleep_ms(50);
    }
    return 0;
}

static rgb_frame_t grab_screen(Display *dpy)
{
    Window root = DefaultRootWindow(dpy);
    XWindowAttributes attr;
    rgb_frame_t frame = { 0, 0, NULL };

    XGetWindowAttributes(dpy, root, &attr);
    XImage *img = XGetImage(dpy, root, 0, 0, (unsigned)attr.width, (unsigned)attr.height,
                            AllPlanes, ZPixmap);
    if (img == NULL) {
        return frame;
    }
    /* XGetImage leaves the colour masks empty: they belong to the visual. */
    const Visual *visual = attr.visual;
    frame.w = attr.width;
    frame.h = attr.height;
    frame.rgb = malloc((size_t)frame.w * (size_t)frame.h * 3);
    for (int y = 0; y < frame.h; y++) {
        for (int x = 0; x < frame.w; x++) {
            unsigned long p = XGetPixel(img, x, y);
            uint8_t *d = frame.rgb + ((size_t)y * (size_t)frame.w + (size_t)x) * 3;
            d[0] = (uint8_t)((p & visual->red_mask) >> __builtin_ctzl(visual->red_mask));
            d[1] = (uint8_t)((p & visual->green_mask) >> __builtin_ctzl(visual->green_mask));
            d[2] = (uint8_t)((p & visual->blue_mask) >> __builtin_ctzl(visual->blue_mask));
        }
    }
    XDestroyImage(img);
    return frame;
}

/* The first frame can take a while with a software-emulated GPU; until
 * then the screen is black. */
static bool wait_for_first_frame(Display *dpy, int timeout_ms)
{
    for (int waited = 0; waited < timeout_ms; waited += 50) {
        XImage *img = XGetImage(dpy, DefaultRootWindow(dpy), 100, 100, 1, 1, AllPlanes, ZPixmap);
        unsigned long pixel = img != NULL ? XGetPixel(img, 0, 0) : 0;

        if (img != NULL) {
            XDestroyImage(img);
        }
        if (pixel != 0) {
            return true;
        }
        sleep_ms(50);
    }
    return false;
}

/* What a window manager sends when the user closes the window. */
static void request_close(Display *dpy, Window w)
{
    XEvent ev = { 0 };

    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, w, False, NoEventMask, &ev);
    XFlush(dpy);
}

/* Exit status of the child, 128 + signal, or -1 if it is still running
 * after timeout_ms (it is then killed). */
static int wait_exit(pid_t pid, int timeout_ms)
{
    int status;

    for (int waited = 0; waited < timeout_ms; waited += 20) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        sleep_ms(20);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s PATH_TO_DISPDEMO SCREENSHOT.ppm\n", argv[0]);
        return 2;
    }
    Display *dpy = XOpenDisplay(NULL);
    if (dpy == NULL) {
        fprintf(stderr, "no X display (run under xvfb-run)\n");
        return 2;
    }
    /* Keep the pointer, which LVGL draws as its cursor image, in the corner. */
    XWarpPointer(dpy, None, DefaultRootWindow(dpy), 0, 0, 0, 0, 0, 0);
    XSync(dpy, False);

    XSetErrorHandler(note_x_error);

    pid_t pid = start_dispdemo(argv[1]);
    Window w = wait_for_window(dpy, 20000);
    CHECK(wait_for_first_frame(dpy, 20000), "the window stayed black");
    sleep_ms(1000); /* well past the 200 ms fade-in */
    /* SDL may have replaced its first window by one for the GPU renderer. */
    w = wait_for_window(dpy, 5000);
    CHECK(w != 0, "no window titled " WINDOW_TITLE);
    if (w == 0) {
        wait_exit(pid, 0);
        return CHECK_RESULT();
    }

    rgb_frame_t shot = grab_screen(dpy);
    CHECK(shot.w == 1920 && shot.h == 1080, "screen %dx%d", shot.w, shot.h);
    boot_screen_check_final("screenshot", &shot);
    CHECK(rgb_frame_write_ppm(&shot, argv[2]) == 0, "cannot write %s", argv[2]);
    free(shot.rgb);

    request_close(dpy, w);
    int status = wait_exit(pid, 20000);
    CHECK(status == 0, "dispdemo ended with status %d after its window was closed "
                       "(see dispdemo-window.out/.err)", status);

    XCloseDisplay(dpy);
    return CHECK_RESULT();
}
