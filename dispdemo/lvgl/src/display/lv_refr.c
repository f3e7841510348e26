/* Redrawing: invalidated areas are collected per display and, on each tick of
 * the display's refresh timer, drawn into the draw buffer and flushed.
 *
 * DIRECT and FULL modes draw into screen-sized buffers at screen position;
 * PARTIAL mode draws each area in bands that fit the buffer. In DIRECT mode
 * only the invalidated areas are drawn and flushed, the last one flagged as
 * the last flush of the frame. */
#include "lv_display_private.h"
#include "../core/lv_obj_private.h"
#include "../draw/lv_draw_buf.h"
#include "../misc/lv_log.h"
#include "../misc/lv_mem.h"

void lv_inv_area(lv_display_t * disp, const lv_area_t * area_p)
{
    if(disp == NULL) disp = lv_display_get_default();
    if(disp == NULL) return;
    if(area_p == NULL) {
        disp->inv_p = 0;
        return;
    }
    if(disp->rendering_in_progress || disp->deleting) return;

    lv_area_t scr = {0, 0, disp->hor_res - 1, disp->ver_res - 1};
    lv_area_t a;
    if(!lv_area_intersect(&a, area_p, &scr)) return;

    for(uint32_t i = 0; i < disp->inv_p; i++) {
        if(lv_area_is_in(&a, &disp->inv_areas[i], 0)) return;
    }
    if(disp->inv_p < LV_INV_BUF_SIZE) {
        disp->inv_areas[disp->inv_p++] = a;
    }
    else {
        /* Too many areas: redraw the whole screen. */
        disp->inv_p = 1;
        disp->inv_areas[0] = scr;
    }
}

/* Merge overlapping areas when the union is smaller than the two apart. */
static void join_areas(lv_display_t * d)
{
    for(uint32_t i = 0; i < d->inv_p; i++) d->inv_area_joined[i] = false;
    for(uint32_t in = 0; in < d->inv_p; in++) {
        if(d->inv_area_joined[in]) continue;
        for(uint32_t from = 0; from < d->inv_p; from++) {
            if(from == in || d->inv_area_joined[from]) continue;
            if(!lv_area_is_on(&d->inv_areas[in], &d->inv_areas[from])) continue;
            lv_area_t joined;
            lv_area_join(&joined, &d->inv_areas[in], &d->inv_areas[from]);
            if(lv_area_get_size(&joined) <
               lv_area_get_size(&d->inv_areas[in]) + lv_area_get_size(&d->inv_areas[from])) {
                d->inv_areas[in] = joined;
                d->inv_area_joined[from] = true;
                from = (uint32_t)-1; /* the grown area may now touch earlier ones */
            }
        }
    }
}

static void draw_roots(lv_display_t * d, lv_layer_t * layer)
{
    if(d->bottom_layer) lv_obj_redraw(layer, d->bottom_layer);
    lv_obj_t * first = d->draw_prev_over_act ? d->act_scr : d->prev_scr;
    lv_obj_t * second = d->draw_prev_over_act ? d->prev_scr : d->act_scr;
    if(first) lv_obj_redraw(layer, first);
    if(second) lv_obj_redraw(layer, second);
    if(d->top_layer) lv_obj_redraw(layer, d->top_layer);
    if(d->sys_layer) lv_obj_redraw(layer, d->sys_layer);
}

static void flush(lv_display_t * d, const lv_area_t * area, bool last)
{
    d->flushing = 1;
    d->flushing_last = last;
    lv_display_send_event(d, LV_EVENT_FLUSH_START, (void *)area);
    if(d->flush_cb) d->flush_cb(d, area, d->buf_act);
    else lv_display_flush_ready(d);
    while(d->flushing && d->flush_wait_cb) d->flush_wait_cb(d);
    lv_display_send_event(d, LV_EVENT_FLUSH_FINISH, (void *)area);
}

static void render_partial(lv_display_t * d, const lv_area_t * area, bool last)
{
    int32_t stride = (int32_t)lv_draw_buf_width_to_stride((uint32_t)lv_area_get_width(area), d->color_format);
    int32_t rows = stride ? (int32_t)(d->buf_size / (uint32_t)stride) : 0;
    if(rows <= 0) {
        LV_LOG_WARN("Draw buffer too small for one row");
        return;
    }
    for(int32_t y = area->y1; y <= area->y2; y += rows) {
        lv_area_t band = {area->x1, y, area->x2, y + rows - 1};
        if(band.y2 > area->y2) band.y2 = area->y2;
        lv_layer_t layer = {.buf = d->buf_act, .stride = stride, .buf_area = band, .clip_area = band};
        draw_roots(d, &layer);
        flush(d, &band, last && band.y2 == area->y2);
    }
}

static void render_screen_buffer(lv_display_t * d, const lv_area_t * area, bool last)
{
    lv_layer_t layer = {
        .buf = d->buf_act,
        .stride = (int32_t)lv_draw_buf_width_to_stride((uint32_t)d->hor_res, d->color_format),
        .buf_area = {0, 0, d->hor_res - 1, d->ver_res - 1},
        .clip_area = *area,
    };
    draw_roots(d, &layer);
    flush(d, area, last);
}

/* With two screen buffers in DIRECT mode the next buffer must receive the areas drawn now. */
static void sync_other_buffer(lv_display_t * d)
{
    uint8_t * other = d->buf_act == d->buf1 ? d->buf2 : d->buf1;
    uint32_t stride = lv_draw_buf_width_to_stride((uint32_t)d->hor_res, d->color_format);
    uint32_t px = lv_color_format_get_size(d->color_format);
    for(uint32_t i = 0; i < d->inv_p; i++) {
        if(d->inv_area_joined[i]) continue;
        const lv_area_t * a = &d->inv_areas[i];
        for(int32_t y = a->y1; y <= a->y2; y++) {
            size_t ofs = (size_t)y * stride + (size_t)a->x1 * px;
            lv_memcpy(other + ofs, d->buf_act + ofs, (size_t)lv_area_get_width(a) * px);
        }
    }
}

/* Screen-sized modes need a buffer of the whole (current) resolution. */
static bool buffer_fits(lv_display_t * d)
{
    if(d->render_mode == LV_DISPLAY_RENDER_MODE_PARTIAL) return true;
    uint64_t need = (uint64_t)lv_draw_buf_width_to_stride((uint32_t)d->hor_res, d->color_format) * (uint64_t)d->ver_res;
    if(d->buf_size >= need) return true;
    LV_LOG_WARN("Draw buffer of %u bytes is too small for %dx%d: nothing drawn", (unsigned)d->buf_size,
                (int)d->hor_res, (int)d->ver_res);
    return false;
}

static void refresh(lv_display_t * d)
{
    if(d->inv_p == 0 || d->buf_act == NULL || d->flushing) return;
    if(!buffer_fits(d)) {
        d->inv_p = 0; /* a new buffer invalidates the whole screen again */
        return;
    }
    lv_display_send_event(d, LV_EVENT_REFR_START, NULL);

    if(d->render_mode == LV_DISPLAY_RENDER_MODE_FULL) {
        d->inv_p = 1;
        d->inv_areas[0] = (lv_area_t) {0, 0, d->hor_res - 1, d->ver_res - 1};
    }
    join_areas(d);
    int32_t last = -1;
    for(uint32_t i = 0; i < d->inv_p; i++) {
        if(!d->inv_area_joined[i]) last = (int32_t)i;
    }

    d->rendering_in_progress = true;
    lv_display_send_event(d, LV_EVENT_RENDER_START, NULL);
    for(uint32_t i = 0; i < d->inv_p; i++) {
        if(d->inv_area_joined[i]) continue;
        if(d->render_mode == LV_DISPLAY_RENDER_MODE_PARTIAL) render_partial(d, &d->inv_areas[i], (int32_t)i == last);
        else render_screen_buffer(d, &d->inv_areas[i], (int32_t)i == last);
    }
    if(d->buf2 && d->render_mode != LV_DISPLAY_RENDER_MODE_PARTIAL) {
        if(d->render_mode == LV_DISPLAY_RENDER_MODE_DIRECT) sync_other_buffer(d);
        d->buf_act = d->buf_act == d->buf1 ? d->buf2 : d->buf1;
    }
    lv_display_send_event(d, LV_EVENT_RENDER_READY, NULL);
    d->rendering_in_progress = false;
    d->inv_p = 0;
    lv_display_send_event(d, LV_EVENT_REFR_READY, NULL);
}

void lv_display_refr_timer(lv_timer_t * timer)
{
    refresh(lv_timer_get_user_data(timer));
}

void lv_refr_now(lv_display_t * disp)
{
    if(disp) {
        refresh(disp);
        return;
    }
    for(lv_display_t * d = lv_display_get_next(NULL); d; d = lv_display_get_next(d)) refresh(d);
}
