/* The SDL window driver under a real SDL video driver (run once with
 * SDL_VIDEODRIVER=offscreen, which has an accelerated renderer, and once
 * with =dummy, which has only the software one). A recording stand-in render
 * backend checks when the driver calls its five operations. */
#include "check.h"
#include "lvgl.h"
#include "src/drivers/sdl/lv_sdl_backend.h"

#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

/* ---- stand-in render backend ---- */

typedef struct {
    /* Renderer created on the driver's window by init_display; get_renderer hands it back to the
       driver and deinit_display destroys it. */
    SDL_Renderer * renderer;
    /* Whole-screen pixel buffer for direct render mode; give_buffer frees it and allocates a new
       one at each init and each successful resize. */
    uint8_t * fb;
} backend_data_t;

/* Call counters for the five backend operations and for flush_cb. open_window zeroes them, and
   tests take a snapshot before an action and compare the difference afterwards. */
static int n_init, n_resize, n_deinit, n_redraw, n_flush;
static bool window_existed_at_init;
/* Results that init_display and resize_display return. Tests set them to LV_RESULT_INVALID to
   drive the driver's failure paths, then restore LV_RESULT_OK at once so later steps are
   unaffected. */
static lv_result_t init_result = LV_RESULT_OK;
static lv_result_t resize_result = LV_RESULT_OK;
/* Area of the latest flush; after a resize to 320 x 240 its lower-right corner must be 319, 239. */
static lv_area_t last_flush;

static void flush_cb(lv_display_t * disp, const lv_area_t * area, uint8_t * px_map)
{
    (void)px_map;
    /* Only counts and records the area; lv_display_flush_ready tells LVGL the buffer may be drawn
       into again, without which rendering would wait on this flush. */
    n_flush++;
    last_flush = *area;
    lv_display_flush_ready(disp);
}

static lv_result_t give_buffer(lv_display_t * disp, backend_data_t * data)
{
    /* The size is read from the display, so on resize this relies on the driver having set the new
       resolution first. Example: 640 pixels of RGB565 with no row padding is 1280 bytes a row,
       times 480 rows is 614400 bytes. */
    int32_t w = lv_display_get_horizontal_resolution(disp), h = lv_display_get_vertical_resolution(disp);
    uint32_t size = lv_draw_buf_width_to_stride((uint32_t)w, LV_COLOR_FORMAT_RGB565) * (uint32_t)h;
    /* On the first call fb is still NULL from calloc, and free(NULL) does nothing; on a resize the
       old buffer goes before its replacement is made. */
    free(data->fb);
    data->fb = calloc(size, 1);
    if(data->fb == NULL) return LV_RESULT_INVALID;
    /* One buffer of the full screen in direct mode, with no second buffer. */
    lv_display_set_buffers(disp, data->fb, NULL, size, LV_DISPLAY_RENDER_MODE_DIRECT);
    return LV_RESULT_OK;
}

static lv_result_t init_display(lv_display_t * disp)
{
    n_init++;
    /* Records whether the driver made the window before calling init; open_window requires that it
       did. */
    window_existed_at_init = lv_sdl_window_get_window(disp) != NULL;
    /* A forced failure returns before anything is allocated, so the driver must not call
       deinit_display for it (test_failed_backend_init checks n_deinit stays 0). */
    if(init_result != LV_RESULT_OK) return init_result;
    backend_data_t * data = calloc(1, sizeof(*data));
    /* Index -1 lets SDL pick the first renderer driver that fits flags 0; under the dummy video
       driver only the software renderer exists. */
    data->renderer = SDL_CreateRenderer(lv_sdl_window_get_window(disp), -1, 0);
    /* Stored in the driver so that resize, deinit and get_renderer find the same data again. */
    lv_sdl_backend_set_display_data(disp, data);
    lv_display_set_flush_cb(disp, flush_cb);
    return give_buffer(disp, data);
}

static lv_result_t resize_display(lv_display_t * disp)
{
    n_resize++;
    if(resize_result != LV_RESULT_OK) return resize_result;
    /* Uses the data stored by init_display; the buffer is replaced at the resolution the display
       has now. */
    return give_buffer(disp, lv_sdl_backend_get_display_data(disp));
}

static void deinit_display(lv_display_t * disp)
{
    n_deinit++;
    backend_data_t * data = lv_sdl_backend_get_display_data(disp);
    if(data->renderer) SDL_DestroyRenderer(data->renderer);
    free(data->fb);
    free(data);
    /* Clearing the pointer makes get_renderer return NULL after deinit. */
    lv_sdl_backend_set_display_data(disp, NULL);
}

static lv_result_t redraw(lv_display_t * disp)
{
    (void)disp;
    n_redraw++;
    return LV_RESULT_OK;
}

static SDL_Renderer * get_renderer(lv_display_t * disp)
{
    backend_data_t * data = lv_sdl_backend_get_display_data(disp);
    return data ? data->renderer : NULL;
}

const lv_sdl_backend_ops_t lv_sdl_backend_ops = {init_display, resize_display, deinit_display, redraw, get_renderer};

/* ---- helpers ---- */

static char log_text[4096];

static void capture_log(lv_log_level_t level, const char * line)
{
    (void)level;
    /* The bound keeps room for the terminator, so text past 4095 characters is dropped. Tests
       clear the log by setting its first byte to zero. */
    strncat(log_text, line, sizeof(log_text) - strlen(log_text) - 1);
}

/* Let the driver's 5 ms event timer and the 33 ms timers run. */
static void pump(uint32_t ms)
{
    /* Timed by SDL_GetTicks, which open_window checks is LVGL's tick source. The last
       lv_timer_handler after the loop runs timers that fall due exactly at the deadline. */
    uint32_t end = SDL_GetTicks() + ms;
    while(SDL_GetTicks() < end) {
        lv_timer_handler();
        /* Sleeping 1 ms between rounds keeps the loop from spinning. */
        SDL_Delay(1);
    }
    lv_timer_handler();
}

static void push_window_event(lv_display_t * disp, uint8_t what, int32_t d1, int32_t d2)
{
    SDL_Event ev;
    /* Zeroing leaves every field not set below at 0. The window ID lets the driver match the event
       to this display. */
    memset(&ev, 0, sizeof(ev));
    ev.type = SDL_WINDOWEVENT;
    ev.window.windowID = SDL_GetWindowID(lv_sdl_window_get_window(disp));
    ev.window.event = what;
    ev.window.data1 = d1;
    ev.window.data2 = d2;
    SDL_PushEvent(&ev);
}

/* ---- tests ---- */

static void test_failed_backend_init(void)
{
    lv_init();
    log_text[0] = '\0';
    /* Set before creation, so the single init call fails. */
    init_result = LV_RESULT_INVALID;
    n_init = n_deinit = 0;
    lv_display_t * disp = lv_sdl_window_create(320, 240);
    /* Restored right after the call so later tests get a working backend. */
    init_result = LV_RESULT_OK;
    /* On a failed init the driver must return NULL, have called init exactly once, and not call
       deinit for a backend that never set itself up. */
    CHECK(disp == NULL && n_init == 1 && n_deinit == 0, "no display, init once, no deinit");
    CHECK(strstr(log_text, "Failed to initialize SDL backend") != NULL, "log: %s", log_text);
    CHECK(strstr(log_text, "Failed to initialize window") != NULL, "log: %s", log_text);
    /* The partly built display must be gone, with no default display left. */
    CHECK(lv_display_get_default() == NULL, "the display was deleted");
    lv_sdl_quit();
    lv_deinit();
}

static lv_display_t * open_window(void)
{
    /* Counters start from zero for each window, so the checks below see only this window's calls. */
    n_init = n_resize = n_deinit = n_redraw = n_flush = 0;
    lv_display_t * disp = lv_sdl_window_create(640, 480);
    CHECK(disp != NULL, "window created");
    /* After a failed check the caller stops its test rather than use a NULL display. */
    if(disp == NULL) return NULL;
    SDL_Window * win = lv_sdl_window_get_window(disp);
    CHECK(n_init == 1 && window_existed_at_init, "init_display once, after the window exists");
    CHECK(strcmp(SDL_GetWindowTitle(win), "LVGL Simulator") == 0, "title %s", SDL_GetWindowTitle(win));
    CHECK(SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN, "full-screen window");
    CHECK(lv_sdl_window_get_renderer(disp) == get_renderer(disp) && get_renderer(disp) != NULL, "renderer");
    CHECK(lv_display_get_color_format(disp) == LV_COLOR_FORMAT_RGB565 && lv_display_get_dpi(disp) == 130,
          "RGB565 at 130 dpi");
    uint32_t lv_now = lv_tick_get(), sdl_now = SDL_GetTicks();
    /* Unsigned arithmetic: the check holds only when the LVGL tick equals the SDL ticks or differs
       by 1. A difference of -1 wraps to 0xFFFFFFFF, then +1 gives 0; +1 gives 2. */
    CHECK(lv_now - sdl_now + 1 <= 2, "tick from SDL: %u vs %u", lv_now, sdl_now);
    /* lv_timer_handler returns the time until the next timer; at most 5 shows a timer of at most 5
       ms is running. */
    CHECK(lv_timer_handler() <= 5, "events polled every 5 ms");

    SDL_RendererInfo info;
    SDL_GetRendererInfo(get_renderer(disp), &info);
    /* The renderer differs between the offscreen and dummy runs, so the output shows which one was
       checked. */
    printf("video driver %s, renderer %s (%s)\n", SDL_GetCurrentVideoDriver(), info.name,
           (info.flags & SDL_RENDERER_ACCELERATED) ? "accelerated" : "software");
    return disp;
}

static int clicks;
static void on_click(lv_event_t * e)
{
    (void)e;
    clicks++;
}

static void test_resize_expose_and_input(void)
{
    lv_init();
    lv_display_t * disp = open_window();
    if(disp == NULL) return;
    /* Lets the first rendering and timers settle before counters are sampled. */
    pump(50);

    /* The window reports a new size: the display follows and is redrawn at once. */
    int resizes = n_resize, flushes = n_flush;
    push_window_event(disp, SDL_WINDOWEVENT_RESIZED, 320, 240);
    /* 10 ms covers at least one 5 ms event poll. */
    pump(10);
    CHECK(lv_display_get_horizontal_resolution(disp) == 320 && lv_display_get_vertical_resolution(disp) == 240,
          "resolution follows the window: %dx%d", lv_display_get_horizontal_resolution(disp),
          lv_display_get_vertical_resolution(disp));
    CHECK(n_resize == resizes + 1, "resize_display called once: %d", n_resize - resizes);
    CHECK(n_flush > flushes && last_flush.x2 == 319 && last_flush.y2 == 239, "redrawn at the new size");

    /* A failing resize is reported as a warning. */
    log_text[0] = '\0';
    /* The resize fails inside resize_display, which the driver must report as a warning in the
       log. */
    resize_result = LV_RESULT_INVALID;
    push_window_event(disp, SDL_WINDOWEVENT_RESIZED, 300, 200);
    pump(10);
    resize_result = LV_RESULT_OK;
    CHECK(strstr(log_text, "Failed to resize display") != NULL, "warning: %s", log_text);
    /* Resizes back to 320 x 240 with a succeeding resize before the next checks. */
    push_window_event(disp, SDL_WINDOWEVENT_RESIZED, 320, 240);
    pump(10);

    /* Exposed and take-focus events redraw. */
    int redraws = n_redraw;
    push_window_event(disp, SDL_WINDOWEVENT_EXPOSED, 0, 0);
    push_window_event(disp, SDL_WINDOWEVENT_TAKE_FOCUS, 0, 0);
    pump(10);
    /* Two events, so exactly two redraws: one each. */
    CHECK(n_redraw == redraws + 2, "redraw on expose and take focus: %d", n_redraw - redraws);

    /* Mouse motion moves the pointer and its cursor. */
    lv_indev_t * mouse = lv_sdl_mouse_create();
    lv_obj_t * cursor = lv_obj_create(lv_screen_active());
    lv_obj_set_size(cursor, 4, 4);
    /* Giving the mouse a cursor object moves it onto the system layer, which is checked below. */
    lv_indev_set_cursor(mouse, cursor);
    SDL_Event ev;
    memset(&ev, 0, sizeof(ev));
    ev.type = SDL_MOUSEMOTION;
    ev.motion.windowID = SDL_GetWindowID(lv_sdl_window_get_window(disp));
    ev.motion.x = 100;
    ev.motion.y = 50;
    SDL_PushEvent(&ev);
    /* 80 ms spans more than two of the 33 ms periods, so the input device is read after the event. */
    pump(80);
    lv_point_t p;
    lv_indev_get_point(mouse, &p);
    CHECK(p.x == 100 && p.y == 50, "pointer at %d,%d", p.x, p.y);
    CHECK(lv_obj_get_x(cursor) == 100 && lv_obj_get_y(cursor) == 50, "cursor follows");
    CHECK(lv_obj_get_parent(cursor) == lv_layer_sys(), "cursor on the system layer");

    /* A left click on an object under the pointer. */
    lv_obj_t * button = lv_obj_create(lv_screen_active());
    /* The button covers x 90 to 119 and y 40 to 69, so the pointer at 100, 50 is inside it. */
    lv_obj_set_pos(button, 90, 40);
    lv_obj_set_size(button, 30, 30);
    clicks = 0;
    lv_obj_add_event_cb(button, on_click, LV_EVENT_CLICKED, NULL);
    memset(&ev, 0, sizeof(ev));
    ev.type = SDL_MOUSEBUTTONDOWN;
    ev.button.windowID = SDL_GetWindowID(lv_sdl_window_get_window(disp));
    ev.button.button = SDL_BUTTON_LEFT;
    ev.button.x = 100;
    ev.button.y = 50;
    SDL_PushEvent(&ev);
    pump(80);
    /* The same event is sent again with only its type changed, keeping the button, coordinates and
       window. */
    ev.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&ev);
    pump(80);
    /* Press and release over the same object make exactly one click. */
    CHECK(clicks == 1, "clicked once: %d", clicks);

    lv_sdl_quit();
    lv_deinit();
}

static uint32_t keys[8];
static int key_cnt;
static void on_key(lv_event_t * e)
{
    /* Only the first 8 keys are kept; later ones are counted nowhere. */
    if(key_cnt < 8) keys[key_cnt++] = lv_event_get_key(e);
}

static void test_keyboard_and_wheel(void)
{
    lv_init();
    lv_display_t * disp = open_window();
    if(disp == NULL) return;
    lv_group_t * g = lv_group_create();
    lv_group_set_default(g);
    lv_obj_t * a = lv_obj_create(lv_screen_active());
    lv_obj_t * b = lv_obj_create(lv_screen_active());
    /* The object added first, a, holds the focus, so keyboard events go to on_key on a. */
    lv_group_add_obj(g, a);
    lv_group_add_obj(g, b);
    lv_obj_add_event_cb(a, on_key, LV_EVENT_KEY, NULL);
    lv_indev_t * kb = lv_sdl_keyboard_create();
    lv_indev_set_group(kb, g);
    lv_indev_t * wheel = lv_sdl_mousewheel_create();
    lv_indev_set_group(wheel, g);
    uint32_t win_id = SDL_GetWindowID(lv_sdl_window_get_window(disp));

    SDL_Event ev;
    memset(&ev, 0, sizeof(ev));
    ev.type = SDL_TEXTINPUT;
    ev.text.windowID = win_id;
    /* The text "hi" must arrive as two keys, 'h' and 'i', followed by LV_KEY_ENTER from the Return
       key-down. */
    strcpy(ev.text.text, "hi");
    SDL_PushEvent(&ev);
    memset(&ev, 0, sizeof(ev));
    ev.type = SDL_KEYDOWN;
    ev.key.windowID = win_id;
    ev.key.keysym.sym = SDLK_RETURN;
    SDL_PushEvent(&ev);
    pump(100);
    CHECK(key_cnt == 3 && keys[0] == 'h' && keys[1] == 'i' && keys[2] == LV_KEY_ENTER, "keys: %d", key_cnt);

    memset(&ev, 0, sizeof(ev));
    ev.type = SDL_MOUSEWHEEL;
    ev.wheel.windowID = win_id;
    /* One step with y = -1 must move the focus from a to b. */
    ev.wheel.y = -1;
    SDL_PushEvent(&ev);
    pump(80);
    CHECK(lv_group_get_focused(g) == b, "wheel step moves the focus");

    /* De-initialise without shutting SDL down: the next lv_init starts afresh. */
    lv_deinit();
}

static void test_reinit_after_deinit(void)
{
    /* Follows test_keyboard_and_wheel, which ran lv_deinit without lv_sdl_quit, so SDL is still up
       here. */
    lv_init();
    lv_display_t * disp = open_window();
    if(disp == NULL) return;
    int redraws = n_redraw;
    push_window_event(disp, SDL_WINDOWEVENT_EXPOSED, 0, 0);
    pump(20);
    /* A redraw shows that the new lv_init set up event polling again. */
    CHECK(n_redraw == redraws + 1, "events polled again after a new lv_init");
    lv_sdl_quit();
    /* lv_sdl_quit must call deinit_display once for the open window and remove its display. */
    CHECK(n_deinit == 1 && lv_display_get_default() == NULL, "quit releases the open window first");
    lv_deinit();
}

/* Closing the window deletes the display and releases the backend; the quit
 * event that follows ends the process with status 0. Runs in a child. */
static void close_in_child(int out_fd)
{
    /* Standard output now goes to the pipe the parent reads. */
    dup2(out_fd, STDOUT_FILENO);
    lv_init();
    lv_display_t * disp = open_window();
    /* Status 3 marks a window that could not be made, apart from the 0 and 2 the parent tells
       apart. */
    if(disp == NULL) _exit(3);
    pump(20);
    push_window_event(disp, SDL_WINDOWEVENT_CLOSE, 0, 0);
    pump(20);
    /* The parent expects this line to read "deinit 1, displays none". */
    printf("after close: deinit %d, displays %s\n", n_deinit, lv_display_get_default() ? "left" : "none");
    fflush(stdout);
    SDL_Event ev;
    memset(&ev, 0, sizeof(ev));
    ev.type = SDL_QUIT;
    SDL_PushEvent(&ev);
    pump(50);
    printf("still running after quit\n");
    fflush(stdout);
    /* Reached only if the quit event did not end the process; status 2 then fails the parent's
       check for 0. */
    _exit(2);
}

static void test_close_and_quit(void)
{
    int fds[2];
    /* If no pipe can be made the test is skipped. */
    if(pipe(fds) != 0) return;
    pid_t pid = fork();
    /* The child never returns from here, since close_in_child always ends in _exit. */
    if(pid == 0) {
        close(fds[0]);
        close_in_child(fds[1]);
    }
    /* The parent closes its copy of the write end, so read sees end-of-file once the child exits. */
    close(fds[1]);
    char out[2048] = "";
    size_t used = 0;
    ssize_t n;
    while((n = read(fds[0], out + used, sizeof(out) - 1 - used)) > 0) used += (size_t)n;
    out[used] = '\0';
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "exit status %d", WEXITSTATUS(status));
    CHECK(strstr(out, "after close: deinit 1, displays none") != NULL, "child said: %s", out);
    CHECK(strstr(out, "still running") == NULL, "quit ends the process");
}

int main(void)
{
    /* Falls back to the dummy driver when none is chosen, so the tests need no display. */
    if(getenv("SDL_VIDEODRIVER") == NULL) setenv("SDL_VIDEODRIVER", "dummy", 1);
    /* Fork before this process touches SDL. */
    test_close_and_quit();
    /* Registered before the tests that read log_text. */
    lv_log_register_print_cb(capture_log);
    test_failed_backend_init();
    test_resize_expose_and_input();
    test_keyboard_and_wheel();
    test_reinit_after_deinit();
    return check_summary();
}
