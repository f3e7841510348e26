/* The render backend of the SDL window driver.
 *
 * The window driver owns the window, the event polling and the input devices;
 * the backend owns the renderer, the frame buffer and the texture of each
 * display. The backend provides the constant table lv_sdl_backend_ops, which
 * the window driver calls:
 *  - init_display: once, right after the window exists. On LV_RESULT_INVALID
 *    the window creation fails.
 *  - resize_display: on every resolution change of the display. On
 *    LV_RESULT_INVALID the driver logs a warning.
 *  - deinit_display: when the display is deleted.
 *  - redraw: on the window's exposed and take-focus events; result ignored.
 *  - get_renderer: from lv_sdl_window_get_renderer.
 */
#ifndef LV_SDL_BACKEND_H
#define LV_SDL_BACKEND_H

#include "../../../lv_conf.h"
#include "../../misc/lv_types.h"
#include LV_SDL_INCLUDE_PATH

typedef struct {
    lv_result_t (*init_display)(lv_display_t * disp);
    lv_result_t (*resize_display)(lv_display_t * disp);
    void (*deinit_display)(lv_display_t * disp);
    lv_result_t (*redraw)(lv_display_t * disp);
    SDL_Renderer * (*get_renderer)(lv_display_t * disp);
} lv_sdl_backend_ops_t;

/* Provided by the render backend. */
extern const lv_sdl_backend_ops_t lv_sdl_backend_ops;

/* The SDL window of a display created by lv_sdl_window_create. */
SDL_Window * lv_sdl_window_get_window(lv_display_t * disp);

/* The backend's per-display data slot (NULL until set). */
void lv_sdl_backend_set_display_data(lv_display_t * disp, void * data);
void * lv_sdl_backend_get_display_data(lv_display_t * disp);

#endif
