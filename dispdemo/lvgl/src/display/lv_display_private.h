/* Internals of displays, shared by the refresh and screen modules. */
#ifndef LV_DISPLAY_PRIVATE_H
#define LV_DISPLAY_PRIVATE_H

#include "lv_display.h"
#include "../misc/lv_event.h"

#define LV_INV_BUF_SIZE 32

struct _lv_display_t {
    int32_t hor_res;
    int32_t ver_res;
    int32_t dpi;
    lv_color_format_t color_format;

    uint8_t * buf1;
    uint8_t * buf2;
    uint8_t * buf_act;
    uint32_t buf_size;
    lv_display_render_mode_t render_mode;
    lv_display_flush_cb_t flush_cb;
    lv_display_flush_wait_cb_t flush_wait_cb;
    volatile int flushing;
    volatile int flushing_last;

    lv_area_t inv_areas[LV_INV_BUF_SIZE];
    bool inv_area_joined[LV_INV_BUF_SIZE];
    uint32_t inv_p;
    bool rendering_in_progress;
    bool deleting;

    lv_obj_t ** screens;
    uint32_t screen_cnt;
    lv_obj_t * act_scr;
    lv_obj_t * prev_scr;       /* the screen being left during a load animation */
    lv_obj_t * scr_to_load;    /* the screen of a load animation still in its delay */
    bool draw_prev_over_act;
    struct _lv_anim_t * scr_anim; /* the running screen-load animation */
    bool del_prev;
    lv_obj_t * bottom_layer;
    lv_obj_t * top_layer;
    lv_obj_t * sys_layer;

    lv_theme_t * theme;
    lv_timer_t * refr_timer;
    void * driver_data;
    void * user_data;
    lv_event_list_t events;
    uint32_t last_activity_time;
    struct _lv_display_t * next;
};

void lv_display_core_init(void);
/* Delete every display. */
void lv_display_core_deinit(void);
void lv_display_add_screen(lv_display_t * disp, lv_obj_t * scr);
void lv_display_remove_screen(lv_display_t * disp, lv_obj_t * scr);
/* Finish a running screen-load animation at once. */
void lv_screen_load_finish(lv_display_t * disp);

#endif
