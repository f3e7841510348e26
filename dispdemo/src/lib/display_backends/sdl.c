/**
 * @file sdl.c
 * The SDL display backend: opens LVGL's SDL window with the configured size,
 * adds the mouse (with a pointer image), the mouse wheel and the keyboard,
 * and drives LVGL forever.
 */
#include "sdl.h"

#include <stdbool.h>
#include <stdlib.h>
#include <unistd.h>

#include "lvgl/lvgl.h"

#include "../simulator_util.h"

LV_IMAGE_DECLARE(mouse_cursor_icon);

static const char *backend_name = "SDL";

static lv_display_t *init_sdl(void);
static void run_loop_sdl(void);

int backend_init_sdl(backend_t *backend)
{
    LV_ASSERT_NULL(backend);
    if (backend == NULL) {
        return -1;
    }

    backend->handle->display = calloc(1, sizeof(display_backend_t));
    LV_ASSERT_NULL(backend->handle->display);
    if (backend->handle->display == NULL) {
        return -1;
    }

    backend->handle->display->init_display = init_sdl;
    backend->handle->display->run_loop = run_loop_sdl;
    backend->name = backend_name;
    backend->type = BACKEND_DISPLAY;
    return 0;
}

static lv_display_t *init_sdl(void)
{
    lv_display_t *disp = lv_sdl_window_create((int32_t)settings.window_width,
                                              (int32_t)settings.window_height);
    if (disp == NULL) {
        return NULL;
    }

    lv_indev_t *mouse = lv_sdl_mouse_create();
    lv_indev_set_group(mouse, lv_group_get_default());
    lv_indev_set_display(mouse, disp);

    lv_obj_t *cursor = lv_image_create(lv_display_get_screen_active(disp));
    lv_image_set_src(cursor, &mouse_cursor_icon);
    lv_indev_set_cursor(mouse, cursor);

    lv_indev_t *wheel = lv_sdl_mousewheel_create();
    lv_indev_set_display(wheel, disp);
    lv_indev_set_group(wheel, lv_group_get_default());

    lv_indev_t *keyboard = lv_sdl_keyboard_create();
    lv_indev_set_display(keyboard, disp);
    lv_indev_set_group(keyboard, lv_group_get_default());

    return disp;
}

/* Never returns: the SDL window driver ends the process when the window is
 * closed. */
static void run_loop_sdl(void)
{
    while (true) {
        /* The display refresh timer keeps this at 33 ms or less. */
        uint32_t idle_ms = lv_timer_handler();

        usleep(idle_ms * 1000U);
    }
}
