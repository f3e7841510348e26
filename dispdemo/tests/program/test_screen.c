/* The boot screen as the program brings it up: the registry's default
 * backend, ui_init() and ui_tick(), then LVGL's timers on a test-controlled
 * clock. Every frame the driver presents is read back from the renderer
 * just before it is shown.
 *
 * Usage: test_screen WIDTH HEIGHT PPM_FILE, with the window size for the
 * program's settings; the final picture is written to PPM_FILE. Under SDL's
 * dummy video driver the window is always 1024 x 768 and only a software
 * renderer exists: then the fallback notice is expected once. */
#define _GNU_SOURCE
#include <stdlib.h>
#include <string.h>

#include <SDL2/SDL.h>

#include "lvgl/lvgl.h"

#include "lib/driver_backends.h"
#include "lib/simulator_util.h"
#include "ui/ui.h"

#include "boot_screen_check.h"
#include "check.h"
#include "stdout_capture.h"

int check_failures;

static rgb_frame_t presented;
static int presents;

void __real_SDL_RenderPresent(SDL_Renderer *r);
void __wrap_SDL_RenderPresent(SDL_Renderer *r)
{
    int w;
    int h;

    SDL_GetRendererOutputSize(r, &w, &h);
    if (w != presented.w || h != presented.h) {
        free(presented.rgb);
        presented.rgb = malloc((size_t)w * (size_t)h * 3);
        presented.w = w;
        presented.h = h;
    }
    SDL_RenderReadPixels(r, NULL, SDL_PIXELFORMAT_RGB24, presented.rgb, w * 3);
    presents++;
    __real_SDL_RenderPresent(r);
}

static uint32_t test_now_ms;
static uint32_t test_tick(void)
{
    return test_now_ms;
}

/* Lets the clock run to ms and draws what is due at that time. */
static void run_until(lv_display_t *disp, uint32_t ms)
{
    while (test_now_ms < ms) {
        test_now_ms += 5;
        lv_timer_handler();
    }
    lv_refr_now(disp);
}

static rgb_frame_t copy_frame(const rgb_frame_t *f)
{
    rgb_frame_t c = *f;
    size_t size = (size_t)f->w * (size_t)f->h * 3;

    c.rgb = malloc(size);
    memcpy(c.rgb, f->rgb, size);
    return c;
}

static lv_display_t *start_program(bool software_only)
{
    stdout_capture_t cap;

    lv_init();
    driver_backends_register();

    stdout_capture_begin(&cap);
    int rc = driver_backends_init_backend(NULL);
    char *out = stdout_capture_end(&cap);

    CHECK(rc == 0, "backend init");
    CHECK(count_text(out, "加速渲染器创建失败") == (software_only ? 1u : 0u),
          "fallback notice: [%s]", out);
    free(out);
    if (rc != 0) {
        return NULL;
    }

    lv_tick_set_cb(test_tick);
    lv_display_t *disp = lv_display_get_default();
    ui_tick(); /* before any screen is loaded: nothing to tick */
    CHECK(currentScreen == -1, "no screen loaded yet: %d", currentScreen);
    ui_init();
    ui_tick();
    return disp;
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: %s WIDTH HEIGHT PPM_FILE\n", argv[0]);
        return 2;
    }
    bool software_only = strcmp(getenv_default("SDL_VIDEODRIVER", ""), "dummy") == 0;
    settings.window_width = (uint32_t)atoi(argv[1]);
    settings.window_height = (uint32_t)atoi(argv[2]);

    lv_display_t *disp = start_program(software_only);
    if (disp == NULL) {
        return CHECK_RESULT();
    }
    CHECK(currentScreen == 0, "current screen %d", currentScreen);

    /* Halfway through the 200 ms fade-in the notice is half drawn. */
    run_until(disp, 100);
    rgb_frame_t halfway = copy_frame(&presented);
    CHECK(lv_screen_active() == objects.main, "the boot screen is the active screen");

    run_until(disp, 400);
    CHECK(presents > 2, "%d frames presented", presents);
    CHECK(presented.w == lv_display_get_horizontal_resolution(disp) &&
              presented.h == lv_display_get_vertical_resolution(disp),
          "picture %dx%d is the display's size", presented.w, presented.h);
    boot_screen_check_final("after the fade", &presented);

    boot_screen_stats_t mid = boot_screen_measure(&halfway);
    boot_screen_stats_t end = boot_screen_measure(&presented);
    CHECK(mid.stray == 0, "halfway: %d stray pixels", mid.stray);
    CHECK(mid.label_min > end.label_min + 40 && mid.label_min < 230,
          "halfway the text is between white and its final shade: %d (final %d)",
          mid.label_min, end.label_min);

    CHECK(rgb_frame_write_ppm(&presented, argv[3]) == 0, "cannot write %s", argv[3]);
    free(halfway.rgb);
    return CHECK_RESULT();
}
