/* SDL window driver: one SDL window per display. */
#ifndef LV_SDL_WINDOW_H
#define LV_SDL_WINDOW_H

#include "../../misc/lv_types.h"

/* Create a display and its "LVGL Simulator" window; NULL on failure. */
lv_display_t * lv_sdl_window_create(int32_t hor_res, int32_t ver_res);
void lv_sdl_window_set_resizeable(lv_display_t * disp, bool value);
/* Window pixels per display pixel. */
void lv_sdl_window_set_zoom(lv_display_t * disp, float zoom);
float lv_sdl_window_get_zoom(lv_display_t * disp);
void lv_sdl_window_set_title(lv_display_t * disp, const char * title);
/* The SDL_Renderer of the display, from the render backend. */
void * lv_sdl_window_get_renderer(lv_display_t * disp);
lv_display_t * lv_sdl_get_disp_from_win_id(uint32_t win_id);
/* Shut SDL down. */
void lv_sdl_quit(void);

#endif
