/* Displays: resolution, draw buffers, flushing, screens. */
#ifndef LV_DISPLAY_H
#define LV_DISPLAY_H

#include "../misc/lv_types.h"
#include "../misc/lv_area.h"
#include "../misc/lv_color.h"
#include "../misc/lv_event.h"
#include "../misc/lv_timer.h"

typedef enum {
    /* Small buffers; each area is drawn into the buffer and flushed. */
    LV_DISPLAY_RENDER_MODE_PARTIAL,
    /* Screen-sized buffer(s); only changed areas are drawn, at their screen position. */
    LV_DISPLAY_RENDER_MODE_DIRECT,
    /* Screen-sized buffer(s); the whole screen is drawn every frame. */
    LV_DISPLAY_RENDER_MODE_FULL,
} lv_display_render_mode_t;

typedef enum {
    LV_DISPLAY_ROTATION_0 = 0,
    LV_DISPLAY_ROTATION_90,
    LV_DISPLAY_ROTATION_180,
    LV_DISPLAY_ROTATION_270,
} lv_display_rotation_t;

typedef enum {
    LV_SCREEN_LOAD_ANIM_NONE,
    LV_SCREEN_LOAD_ANIM_FADE_IN,
    LV_SCREEN_LOAD_ANIM_FADE_ON = LV_SCREEN_LOAD_ANIM_FADE_IN,
    LV_SCREEN_LOAD_ANIM_FADE_OUT,
} lv_screen_load_anim_t;

/* Copies the drawn area to the screen; must end with lv_display_flush_ready. */
typedef void (*lv_display_flush_cb_t)(lv_display_t * disp, const lv_area_t * area, uint8_t * px_map);
typedef void (*lv_display_flush_wait_cb_t)(lv_display_t * disp);

lv_display_t * lv_display_create(int32_t hor_res, int32_t ver_res);
/* Delete the display with its screens; sends LV_EVENT_DELETE first. */
void lv_display_delete(lv_display_t * disp);
void lv_display_set_default(lv_display_t * disp);
lv_display_t * lv_display_get_default(void);
/* The display after prov, or the first one for NULL. */
lv_display_t * lv_display_get_next(lv_display_t * disp);

/* Change the resolution; sends LV_EVENT_RESOLUTION_CHANGED and redraws everything. */
void lv_display_set_resolution(lv_display_t * disp, int32_t hor_res, int32_t ver_res);
int32_t lv_display_get_horizontal_resolution(const lv_display_t * disp);
int32_t lv_display_get_vertical_resolution(const lv_display_t * disp);
void lv_display_set_dpi(lv_display_t * disp, int32_t dpi);
int32_t lv_display_get_dpi(const lv_display_t * disp);
lv_display_rotation_t lv_display_get_rotation(lv_display_t * disp);

void lv_display_set_color_format(lv_display_t * disp, lv_color_format_t color_format);
lv_color_format_t lv_display_get_color_format(lv_display_t * disp);

/* Give the display its draw buffer(s) of buf_size bytes each. */
void lv_display_set_buffers(lv_display_t * disp, void * buf1, void * buf2, uint32_t buf_size,
                            lv_display_render_mode_t render_mode);
void lv_display_set_render_mode(lv_display_t * disp, lv_display_render_mode_t render_mode);
void lv_display_set_flush_cb(lv_display_t * disp, lv_display_flush_cb_t flush_cb);
void lv_display_set_flush_wait_cb(lv_display_t * disp, lv_display_flush_wait_cb_t wait_cb);
/* Called by the flush callback when the area has been taken. */
void lv_display_flush_ready(lv_display_t * disp);
/* True inside the flush callback for the last area of a frame. */
bool lv_display_flush_is_last(lv_display_t * disp);
bool lv_display_is_double_buffered(lv_display_t * disp);

void lv_display_set_driver_data(lv_display_t * disp, void * driver_data);
void * lv_display_get_driver_data(lv_display_t * disp);
void lv_display_set_user_data(lv_display_t * disp, void * user_data);
void * lv_display_get_user_data(lv_display_t * disp);

void lv_display_add_event_cb(lv_display_t * disp, lv_event_cb_t event_cb, lv_event_code_t filter,
                             void * user_data);
bool lv_display_remove_event_cb_with_user_data(lv_display_t * disp, lv_event_cb_t event_cb,
                                               void * user_data);
lv_result_t lv_display_send_event(lv_display_t * disp, lv_event_code_t code, void * param);

/* Screens */
lv_obj_t * lv_display_get_screen_active(lv_display_t * disp);
lv_obj_t * lv_display_get_screen_prev(lv_display_t * disp);
lv_obj_t * lv_display_get_layer_top(lv_display_t * disp);
lv_obj_t * lv_display_get_layer_sys(lv_display_t * disp);
lv_obj_t * lv_display_get_layer_bottom(lv_display_t * disp);
lv_obj_t * lv_screen_active(void);
lv_obj_t * lv_layer_top(void);
lv_obj_t * lv_layer_sys(void);
/* Make scr the active screen of its display at once. */
void lv_screen_load(lv_obj_t * scr);
/* Load scr with an animation of time ms after delay ms; auto_del deletes the old screen. */
void lv_screen_load_anim(lv_obj_t * scr, lv_screen_load_anim_t anim_type, uint32_t time,
                         uint32_t delay, bool auto_del);

void lv_display_set_theme(lv_display_t * disp, lv_theme_t * th);
lv_theme_t * lv_display_get_theme(lv_display_t * disp);

/* Refresh */
lv_timer_t * lv_display_get_refr_timer(lv_display_t * disp);
/* Callback of each display's refresh timer: draw invalid areas and flush them. */
void lv_display_refr_timer(lv_timer_t * timer);
/* Refresh disp (all displays for NULL) at once. */
void lv_refr_now(lv_display_t * disp);
/* Mark an area to be redrawn; NULL clears all marks. */
void lv_inv_area(lv_display_t * disp, const lv_area_t * area_p);
uint32_t lv_display_get_inactive_time(const lv_display_t * disp);
void lv_display_trigger_activity(lv_display_t * disp);

/* Scale a size in "pixels at 160 dpi" to the display's dpi. */
int32_t lv_display_dpx(const lv_display_t * disp, int32_t n);
#define LV_DPX(n) lv_display_dpx(NULL, n)

#endif
