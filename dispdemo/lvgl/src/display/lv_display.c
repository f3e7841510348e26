/* Displays: creation, settings, buffers, events, screens and themes. */
#include "lv_display_private.h"
#include "../../lv_conf.h"
#include "../core/lv_obj_private.h"
#include "../font/lv_font.h"
#include "../indev/lv_indev_private.h"
#include "../misc/lv_assert.h"
#include "../misc/lv_event_private.h"
#include "../misc/lv_math.h"
#include "../misc/lv_mem.h"
#include "../misc/lv_palette.h"
#include "../themes/lv_theme_default.h"
#include "../tick/lv_tick.h"

/* All displays in a singly linked list through next, kept in creation order because
   lv_display_create appends at the tail. */
static lv_display_t * disp_head;
/* The display that functions taking NULL fall back to; it stays NULL until a display is created or
   set. */
static lv_display_t * disp_def;

/* Only resets the pointers; displays still linked are not freed, so lv_display_core_deinit must
   run first when shutting down. */
void lv_display_core_init(void)
{
    disp_head = NULL;
    disp_def = NULL;
}

/* Each lv_display_delete unlinks its display from disp_head, so the loop ends once the list is
   empty. */
void lv_display_core_deinit(void)
{
    while(disp_head) lv_display_delete(disp_head);
}

lv_display_t * lv_display_create(int32_t hor_res, int32_t ver_res)
{
    /* Zeroed memory leaves every pointer NULL and every count 0, which lets the failure paths
       below call lv_display_delete on a half-built display: it skips the layers and timer that
       were never made. */
    lv_display_t * disp = lv_malloc_zeroed(sizeof(*disp));
    LV_ASSERT_MALLOC(disp);
    if(disp == NULL) return NULL;
    disp->hor_res = hor_res;
    disp->ver_res = ver_res;
    disp->dpi = LV_DPI_DEF;
    disp->color_format = LV_COLOR_FORMAT_NATIVE;
    disp->render_mode = LV_DISPLAY_RENDER_MODE_PARTIAL;
    disp->last_activity_time = lv_tick_get();

    lv_display_t ** tail = &disp_head;
    while(*tail) tail = &(*tail)->next;
    *tail = disp;

    /* The refresh timer gets the display as its user data; without a timer the display could never
       draw, so creation is undone. */
    disp->refr_timer = lv_timer_create(lv_display_refr_timer, LV_DEF_REFR_PERIOD, disp);
    if(disp->refr_timer == NULL) {
        lv_display_delete(disp);
        return NULL;
    }

    /* One default theme is shared: it is initialised with the first display's settings and reused
       by every later display. */
    if(lv_theme_default_is_inited()) disp->theme = lv_theme_default_get();
    else disp->theme = lv_theme_default_init(disp, lv_palette_main(LV_PALETTE_BLUE),
                                                 lv_palette_main(LV_PALETTE_RED), false, LV_FONT_DEFAULT);

    /* The first screen is created on this display, whichever is the default. */
    lv_display_t * def_saved = disp_def;
    disp_def = disp;
    disp->bottom_layer = lv_obj_create_on_display(&lv_obj_class, disp);
    disp->act_scr = lv_obj_create(NULL);
    disp->top_layer = lv_obj_create_on_display(&lv_obj_class, disp);
    disp->sys_layer = lv_obj_create_on_display(&lv_obj_class, disp);
    /* The previous default is restored; when there was none, the new display stays default, e.g.
       the first display created becomes the default. */
    disp_def = def_saved ? def_saved : disp;
    /* Any failed object aborts creation; lv_display_delete removes whichever screen and layers
       were made. */
    if(disp->act_scr == NULL || disp->bottom_layer == NULL || disp->top_layer == NULL ||
       disp->sys_layer == NULL) {
        lv_display_delete(disp);
        return NULL;
    }

    /* Layers let clicks through to the screen below. */
    lv_obj_remove_flag(disp->bottom_layer, LV_OBJ_FLAG_CLICKABLE);
    lv_obj_remove_flag(disp->top_layer, LV_OBJ_FLAG_CLICKABLE);
    lv_obj_remove_flag(disp->sys_layer, LV_OBJ_FLAG_CLICKABLE);

    /* Marks the whole display for drawing; 320x240 gives the area 0,0 to 319,239 since area
       corners are inclusive. */
    lv_inv_area(disp, &(lv_area_t) {0, 0, hor_res - 1, ver_res - 1});
    return disp;
}

void lv_display_delete(lv_display_t * disp)
{
    /* The deleting flag makes repeated calls, e.g. from a DELETE event callback or a nested
       deletion, return at once. */
    if(disp == NULL || disp->deleting) return;
    disp->deleting = true;
    /* The event goes out before anything is torn down, so callbacks still see the screens, layers
       and user data. */
    lv_display_send_event(disp, LV_EVENT_DELETE, NULL);
    lv_indev_notify_display_deleted(disp);

    while(disp->screen_cnt) lv_obj_delete(disp->screens[disp->screen_cnt - 1]);
    /* The screen loop above relies on each lv_obj_delete lowering screen_cnt. Layers are not in
       screens, so they are deleted here on their own; NULL entries come from a creation that
       failed part way. */
    lv_obj_t * layers[] = {disp->bottom_layer, disp->top_layer, disp->sys_layer};
    for(unsigned i = 0; i < 3; i++) {
        if(layers[i]) lv_obj_delete(layers[i]);
    }
    if(disp->refr_timer) lv_timer_delete(disp->refr_timer);
    lv_event_list_clear(&disp->events);
    lv_free(disp->screens);

    /* Walks the link fields by address so the head and inner nodes are unlinked the same way. */
    for(lv_display_t ** p = &disp_head; *p; p = &(*p)->next) {
        if(*p == disp) {
            *p = disp->next;
            break;
        }
    }
    /* If the deleted display was the default, the first remaining display, or NULL when none is
       left, takes over. */
    if(disp_def == disp) disp_def = disp_head;
    lv_free(disp);
}

void lv_display_set_default(lv_display_t * disp) { disp_def = disp; }
lv_display_t * lv_display_get_default(void) { return disp_def; }
/* Passing NULL starts the iteration at the first display; after the last one it returns NULL. */
lv_display_t * lv_display_get_next(lv_display_t * disp) { return disp ? disp->next : disp_head; }

/* NULL selects the default display, which may itself be NULL; the const is cast away so callers
   can write through the result. */
static lv_display_t * or_default(const lv_display_t * disp)
{
    return disp ? (lv_display_t *)disp : disp_def;
}

/* Root objects are sized to the whole display by setting their requested size;
   lv_obj_refresh_coords then recomputes their own and their descendants' areas. */
static void resize_root(lv_obj_t * root, int32_t w, int32_t h)
{
    if(root == NULL) return;
    root->w = w;
    root->h = h;
    lv_obj_refresh_coords(root);
}

void lv_display_set_resolution(lv_display_t * disp, int32_t hor_res, int32_t ver_res)
{
    /* An unchanged resolution returns early: no redraw and no RESOLUTION_CHANGED event. */
    if(disp->hor_res == hor_res && disp->ver_res == ver_res) return;
    disp->hor_res = hor_res;
    disp->ver_res = ver_res;
    for(uint32_t i = 0; i < disp->screen_cnt; i++) resize_root(disp->screens[i], hor_res, ver_res);
    resize_root(disp->bottom_layer, hor_res, ver_res);
    resize_root(disp->top_layer, hor_res, ver_res);
    resize_root(disp->sys_layer, hor_res, ver_res);
    /* Clearing first drops marks made for the old size, which may lie outside the new area, before
       the full new area is marked. */
    lv_inv_area(disp, NULL);
    lv_inv_area(disp, &(lv_area_t) {0, 0, hor_res - 1, ver_res - 1});
    lv_display_send_event(disp, LV_EVENT_RESOLUTION_CHANGED, NULL);
}

int32_t lv_display_get_horizontal_resolution(const lv_display_t * disp)
{
    disp = or_default(disp);
    /* Returns 0 when there is neither the given display nor a default. */
    return disp ? disp->hor_res : 0;
}

int32_t lv_display_get_vertical_resolution(const lv_display_t * disp)
{
    disp = or_default(disp);
    return disp ? disp->ver_res : 0;
}

void lv_display_set_dpi(lv_display_t * disp, int32_t dpi) { or_default(disp)->dpi = dpi; }

int32_t lv_display_get_dpi(const lv_display_t * disp)
{
    disp = or_default(disp);
    return disp ? disp->dpi : LV_DPI_DEF;
}

lv_display_rotation_t lv_display_get_rotation(lv_display_t * disp)
{
    LV_UNUSED(disp);
    return LV_DISPLAY_ROTATION_0;
}

void lv_display_set_color_format(lv_display_t * disp, lv_color_format_t color_format)
{
    disp = or_default(disp);
    disp->color_format = color_format;
    lv_display_send_event(disp, LV_EVENT_COLOR_FORMAT_CHANGED, NULL);
}

lv_color_format_t lv_display_get_color_format(lv_display_t * disp)
{
    disp = or_default(disp);
    return disp ? disp->color_format : LV_COLOR_FORMAT_UNKNOWN;
}

/* buf_act starts at buf1; a NULL buf2 means single buffering, as lv_display_is_double_buffered
   reports. The whole screen is marked so the next refresh fills the new buffers. */
void lv_display_set_buffers(lv_display_t * disp, void * buf1, void * buf2, uint32_t buf_size,
                            lv_display_render_mode_t render_mode)
{
    disp->buf1 = buf1;
    disp->buf2 = buf2;
    disp->buf_act = buf1;
    disp->buf_size = buf_size;
    disp->render_mode = render_mode;
    lv_inv_area(disp, &(lv_area_t) {0, 0, disp->hor_res - 1, disp->ver_res - 1});
}

void lv_display_set_render_mode(lv_display_t * disp, lv_display_render_mode_t render_mode)
{
    /* Only stored; unlike lv_display_set_buffers it marks nothing for redraw. */
    disp->render_mode = render_mode;
}

void lv_display_set_flush_cb(lv_display_t * disp, lv_display_flush_cb_t flush_cb) { disp->flush_cb = flush_cb; }
void lv_display_set_flush_wait_cb(lv_display_t * disp, lv_display_flush_wait_cb_t wait_cb) { disp->flush_wait_cb = wait_cb; }

void lv_display_flush_ready(lv_display_t * disp)
{
    /* Clears the last-area flag too, so lv_display_flush_is_last reads false once the flush is
       done. */
    disp->flushing = 0;
    disp->flushing_last = 0;
}

bool lv_display_flush_is_last(lv_display_t * disp) { return disp->flushing_last; }

bool lv_display_is_double_buffered(lv_display_t * disp) { return disp->buf2 != NULL; }

void lv_display_set_driver_data(lv_display_t * disp, void * driver_data) { disp->driver_data = driver_data; }
void * lv_display_get_driver_data(lv_display_t * disp) { return disp ? disp->driver_data : NULL; }
void lv_display_set_user_data(lv_display_t * disp, void * user_data) { disp->user_data = user_data; }
void * lv_display_get_user_data(lv_display_t * disp) { return disp ? disp->user_data : NULL; }

void lv_display_add_event_cb(lv_display_t * disp, lv_event_cb_t event_cb, lv_event_code_t filter, void * user_data)
{
    lv_event_list_add(&disp->events, event_cb, filter, user_data);
}

bool lv_display_remove_event_cb_with_user_data(lv_display_t * disp, lv_event_cb_t event_cb, void * user_data)
{
    return lv_event_list_remove(&disp->events, event_cb, user_data);
}

lv_result_t lv_display_send_event(lv_display_t * disp, lv_event_code_t code, void * param)
{
    /* The display is both current and original target; the result is LV_RESULT_OK whatever the
       callbacks do. */
    lv_event_t e = {.current_target = disp, .original_target = disp, .code = code, .param = param};
    lv_event_list_send(&disp->events, &e);
    return LV_RESULT_OK;
}

void lv_display_add_screen(lv_display_t * disp, lv_obj_t * scr)
{
    /* The array grows by one slot per screen; on allocation failure the screen is simply not
       recorded. */
    lv_obj_t ** screens = lv_realloc(disp->screens, sizeof(lv_obj_t *) * (disp->screen_cnt + 1));
    LV_ASSERT_MALLOC(screens);
    if(screens == NULL) return;
    disp->screens = screens;
    disp->screens[disp->screen_cnt++] = scr;
}

void lv_display_remove_screen(lv_display_t * disp, lv_obj_t * scr)
{
    for(uint32_t i = 0; i < disp->screen_cnt; i++) {
        if(disp->screens[i] == scr) {
            /* Later screens shift down one slot so the remaining screens keep their order. */
            for(uint32_t j = i + 1; j < disp->screen_cnt; j++) disp->screens[j - 1] = disp->screens[j];
            disp->screen_cnt--;
            break;
        }
    }
    /* References are cleared even when scr was not in the list, so no display field keeps pointing
       at the removed screen. */
    if(disp->act_scr == scr) disp->act_scr = NULL;
    if(disp->prev_scr == scr) disp->prev_scr = NULL;
    if(disp->scr_to_load == scr) disp->scr_to_load = NULL;
}

lv_obj_t * lv_display_get_screen_active(lv_display_t * disp)
{
    disp = or_default(disp);
    return disp ? disp->act_scr : NULL;
}

lv_obj_t * lv_display_get_screen_prev(lv_display_t * disp)
{
    disp = or_default(disp);
    return disp ? disp->prev_scr : NULL;
}

lv_obj_t * lv_display_get_layer_top(lv_display_t * disp)
{
    disp = or_default(disp);
    return disp ? disp->top_layer : NULL;
}

lv_obj_t * lv_display_get_layer_sys(lv_display_t * disp)
{
    disp = or_default(disp);
    return disp ? disp->sys_layer : NULL;
}

lv_obj_t * lv_display_get_layer_bottom(lv_display_t * disp)
{
    disp = or_default(disp);
    return disp ? disp->bottom_layer : NULL;
}

lv_obj_t * lv_screen_active(void) { return lv_display_get_screen_active(NULL); }
lv_obj_t * lv_layer_top(void) { return lv_display_get_layer_top(NULL); }
lv_obj_t * lv_layer_sys(void) { return lv_display_get_layer_sys(NULL); }

void lv_display_set_theme(lv_display_t * disp, lv_theme_t * th)
{
    disp = or_default(disp);
    /* Only the theme pointer is stored unless the condition below holds. */
    disp->theme = th;
    /* A display that shows only its empty first screen takes the new look at once. */
    if(disp->screen_cnt == 1 && disp->act_scr && disp->act_scr->child_cnt == 0) {
        lv_theme_apply(disp->act_scr);
        lv_obj_invalidate(disp->act_scr);
    }
}

lv_theme_t * lv_display_get_theme(lv_display_t * disp)
{
    disp = or_default(disp);
    return disp ? disp->theme : NULL;
}

lv_timer_t * lv_display_get_refr_timer(lv_display_t * disp) { return disp->refr_timer; }

uint32_t lv_display_get_inactive_time(const lv_display_t * disp)
{
    /* For a given display: ticks elapsed since its own last activity. */
    if(disp) return lv_tick_elaps(disp->last_activity_time);
    /* NULL gives the smallest time over all displays, i.e. since the most recent activity
       anywhere; with no displays it stays UINT32_MAX. */
    uint32_t t = UINT32_MAX;
    for(lv_display_t * d = disp_head; d; d = d->next) t = LV_MIN(t, lv_tick_elaps(d->last_activity_time));
    return t;
}

void lv_display_trigger_activity(lv_display_t * disp)
{
    disp = or_default(disp);
    if(disp) disp->last_activity_time = lv_tick_get();
}

int32_t lv_display_dpx(const lv_display_t * disp, int32_t n)
{
    int32_t dpi = lv_display_get_dpi(disp);
    if(n == 0) return 0;
    /* Adding 80, half of 160, rounds to nearest: dpi 130 and n 10 give (1300 + 80) / 160 = 8. A
       result under 1, e.g. dpi 50 and n 1 giving 0, is raised to 1, while n of 0 has already
       returned 0 above. */
    int32_t v = (dpi * n + 80) / 160;
    return v > 0 ? v : 1;
}
