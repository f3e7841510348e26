/* The software-render driver inside the SDL window driver, under SDL's dummy
 * video driver, where only the software renderer exists.
 *
 * Calls from the driver into SDL and LVGL are counted through the linker's
 * --wrap, so the test sees each upload, present and finished flush in order.
 * The last step closes the window like a user; the window driver then ends
 * the process, and an exit handler checks that the SDL objects were released
 * first (and, in sanitized builds, that nothing leaked). */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "lvgl/lvgl.h"
#include "lvgl/src/drivers/sdl/lv_sdl_backend.h"
#include "lvgl/src/drivers/sdl/lv_sdl_sw.h"

#include "check.h"
#include "stdout_capture.h"

int check_failures;

#define FALLBACK_NOTICE "加速渲染器创建失败: "
#define FALLBACK_RETRY "尝试回退到软件渲染...\n"

/* What the driver did, in order: U upload, P present, F flush finished. */
static char trace[64];
static int textures_destroyed;
static int renderers_destroyed;
static size_t last_alloc_size;
static bool fail_alloc;

static void trace_add(char c)
{
    size_t n = strlen(trace);

    if (n + 1 < sizeof(trace)) {
        trace[n] = c;
        trace[n + 1] = '\0';
    }
}

int __real_SDL_UpdateTexture(SDL_Texture *t, const SDL_Rect *r, const void *p, int pitch);
int __wrap_SDL_UpdateTexture(SDL_Texture *t, const SDL_Rect *r, const void *p, int pitch)
{
    trace_add('U');
    return __real_SDL_UpdateTexture(t, r, p, pitch);
}

void __real_SDL_RenderPresent(SDL_Renderer *r);
void __wrap_SDL_RenderPresent(SDL_Renderer *r)
{
    trace_add('P');
    __real_SDL_RenderPresent(r);
}

void __real_lv_display_flush_ready(lv_display_t *disp);
void __wrap_lv_display_flush_ready(lv_display_t *disp)
{
    trace_add('F');
    __real_lv_display_flush_ready(disp);
}

void __real_SDL_DestroyTexture(SDL_Texture *t);
void __wrap_SDL_DestroyTexture(SDL_Texture *t)
{
    textures_destroyed++;
    __real_SDL_DestroyTexture(t);
}

void __real_SDL_DestroyRenderer(SDL_Renderer *r);
void __wrap_SDL_DestroyRenderer(SDL_Renderer *r)
{
    renderers_destroyed++;
    __real_SDL_DestroyRenderer(r);
}

void *__real_aligned_alloc(size_t alignment, size_t size);
void *__wrap_aligned_alloc(size_t alignment, size_t size)
{
    if (fail_alloc) {
        return NULL;
    }
    last_alloc_size = size;
    return __real_aligned_alloc(alignment, size);
}

static lv_sdl_sw_display_data_t *ddata_of(lv_display_t *disp)
{
    return lv_sdl_backend_get_display_data(disp);
}

static void texture_size(lv_display_t *disp, int *w, int *h, Uint32 *format)
{
    *w = *h = -1;
    SDL_QueryTexture(ddata_of(disp)->texture, format, NULL, w, h);
}

static lv_display_t *create_window(void)
{
    stdout_capture_t cap;

    stdout_capture_begin(&cap);
    lv_display_t *disp = lv_sdl_window_create(1920, 1080);
    char *out = stdout_capture_end(&cap);

    CHECK(disp != NULL, "no display");
    CHECK(count_text(out, FALLBACK_NOTICE) == 1 && count_text(out, FALLBACK_RETRY) == 1,
          "fallback notice once on stdout: [%s]", out);
    free(out);
    return disp;
}

static void test_white_after_init(lv_display_t *disp)
{
    lv_sdl_sw_display_data_t *ddata = ddata_of(disp);
    int32_t w = lv_display_get_horizontal_resolution(disp);
    int32_t h = lv_display_get_vertical_resolution(disp);
    size_t size = (size_t)w * 2 * (size_t)h;
    size_t not_white = 0;

    CHECK(ddata != NULL && ddata->fb1 != NULL && ddata->renderer != NULL, "display data");
    CHECK(ddata->fb2 == NULL && ddata->fb_act == NULL, "one buffer, no frame yet");
    for (size_t i = 0; i < size; i++) {
        not_white += ddata->fb1[i] != 0xff;
    }
    CHECK(not_white == 0, "%zu of %zu bytes are not 0xFF (%dx%d)", not_white, size, w, h);

    SDL_RendererInfo info;
    SDL_GetRendererInfo(ddata->renderer, &info);
    CHECK(info.flags & SDL_RENDERER_SOFTWARE, "software renderer, got %s", info.name);
}

static void test_expose_before_first_frame(lv_display_t *disp)
{
    trace[0] = '\0';
    CHECK(lv_sdl_backend_ops.redraw(disp) == LV_RESULT_OK, "redraw result");
    CHECK(strcmp(trace, "P") == 0, "expose before the first frame: trace %s", trace);
}

static void test_two_flushes_present_once(lv_display_t *disp)
{
    lv_area_t top_left = { 10, 10, 59, 59 };
    lv_area_t bottom_right = { 900, 600, 949, 649 };

    lv_refr_now(disp); /* the first, full frame */

    trace[0] = '\0';
    lv_inv_area(disp, &top_left);
    lv_inv_area(disp, &bottom_right);
    lv_refr_now(disp);
    CHECK(strcmp(trace, "FUPF") == 0, "two areas in one frame: trace %s", trace);
    CHECK(ddata_of(disp)->fb_act == ddata_of(disp)->fb1, "the last frame is the frame buffer");
}

static void test_resize(lv_display_t *disp)
{
    int w;
    int h;
    Uint32 format;

    lv_display_set_resolution(disp, 1280, 720);

    texture_size(disp, &w, &h, &format);
    CHECK(last_alloc_size == 2560u * 720u, "frame buffer of %zu bytes", last_alloc_size);
    CHECK(w == 1280 && h == 720 && format == SDL_PIXELFORMAT_RGB565, "texture %dx%d", w, h);
    CHECK(ddata_of(disp)->fb_act == NULL, "no frame in the new buffer yet");

    trace[0] = '\0';
    lv_refr_now(disp);
    CHECK(strcmp(trace, "UPF") == 0, "whole new frame presented: trace %s", trace);
}

/* Without memory for a larger buffer the display keeps the buffer and
 * texture it has and goes back to their size. */
static void test_failed_resize(lv_display_t *disp)
{
    lv_sdl_sw_display_data_t before = *ddata_of(disp);
    stdout_capture_t cap;
    int w;
    int h;
    Uint32 format;

    stdout_capture_begin(&cap);
    fail_alloc = true;
    lv_display_set_resolution(disp, 1920, 1080);
    fail_alloc = false;
    char *out = stdout_capture_end(&cap);

    CHECK(strstr(out, "Asserted at expression: ddata->fb1 != NULL (Out of memory)") != NULL,
          "log [%s]", out);
    free(out);
    texture_size(disp, &w, &h, &format);
    CHECK(lv_display_get_horizontal_resolution(disp) == 1280 &&
              lv_display_get_vertical_resolution(disp) == 720,
          "display back at the buffer's size");
    CHECK(ddata_of(disp)->fb1 == before.fb1 && w == 1280 && h == 720, "buffer and texture kept");

    trace[0] = '\0';
    lv_refr_now(disp);
    CHECK(strcmp(trace, "UPF") == 0, "still drawing after the failure: trace %s", trace);
}

/* Runs inside the window driver's exit(0). On success the exit goes on, so
 * that the leak checker of sanitized builds still looks at what is left. */
static void check_released_at_exit(void)
{
    CHECK(textures_destroyed >= 1 && renderers_destroyed == 1,
          "at exit: %d textures and %d renderers destroyed", textures_destroyed,
          renderers_destroyed);
    if (CHECK_RESULT() != 0) {
        fflush(stderr);
        _exit(1);
    }
}

/* The window's close button: the window driver deletes the display, and the
 * quit event that SDL sends with the last window's close ends the process. */
static void test_close(lv_display_t *disp)
{
    SDL_Event close_event = { .window = { .type = SDL_WINDOWEVENT,
                                          .windowID = SDL_GetWindowID(lv_sdl_window_get_window(disp)),
                                          .event = SDL_WINDOWEVENT_CLOSE } };
    SDL_Event quit_event = { .type = SDL_QUIT };

    textures_destroyed = renderers_destroyed = 0;
    atexit(check_released_at_exit);
    SDL_PushEvent(&close_event);
    SDL_PushEvent(&quit_event);
    for (int i = 0; i < 200; i++) {
        lv_timer_handler();
        SDL_Delay(5);
    }
    CHECK(0, "the program did not end after its window was closed");
}

int main(void)
{
    lv_init();
    lv_display_t *disp = create_window();
    if (disp == NULL) {
        return 1;
    }

    test_white_after_init(disp);
    test_expose_before_first_frame(disp);
    test_two_flushes_present_once(disp);
    test_resize(disp);
    test_failed_resize(disp);
    test_close(disp);
    return CHECK_RESULT();
}
