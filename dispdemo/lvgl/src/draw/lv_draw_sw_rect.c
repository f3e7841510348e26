/* Filled rectangles with anti-aliased rounded corners. */
#include "lv_draw_sw.h"
#include "../misc/lv_math.h"

#include <math.h>

/* Coverage (0..255) of pixel (x, y) by the corner circle around (cx, cy) of radius r;
 * (cx, cy) is in pixel-edge coordinates. */
static uint32_t corner_coverage(int32_t x, int32_t y, float cx, float cy, float r)
{
    /* The offset is taken from the pixel's centre, hence the 0.5. */
    float dx = (float)x + 0.5f - cx;
    float dy = (float)y + 0.5f - cy;
    float d = sqrtf(dx * dx + dy * dy);
    /* A one-pixel linear ramp across the circle's edge: a pixel centre exactly on the circle gets
       0.5, i.e. 128. */
    float cov = r - d + 0.5f;
    if(cov <= 0.0f) return 0;
    if(cov >= 1.0f) return 255;
    return (uint32_t)(cov * 255.0f + 0.5f);
}

/* At LV_OPA_MAX or above the colour is written directly; below it each pixel is blended. */
static void fill_span(uint16_t * px, int32_t len, uint16_t color, lv_opa_t opa)
{
    if(opa >= LV_OPA_MAX) {
        for(int32_t i = 0; i < len; i++) px[i] = color;
    }
    else {
        for(int32_t i = 0; i < len; i++) lv_draw_sw_blend_px(&px[i], color, opa);
    }
}

void lv_draw_sw_fill(lv_layer_t * layer, const lv_area_t * coords, int32_t radius, lv_color_t color,
                     lv_opa_t opa)
{
    lv_area_t clip;
    if(opa <= LV_OPA_MIN || !lv_area_intersect(&clip, coords, &layer->clip_area)) return;

    int32_t w = lv_area_get_width(coords), h = lv_area_get_height(coords);
    /* The radius is capped at half the shorter side: for w 40, h 20 and radius 50, r = 10, giving
       a pill shape. */
    int32_t r = LV_MIN(radius, LV_MIN(w, h) / 2);
    /* A negative radius yields square corners. */
    if(r < 0) r = 0;
    uint16_t c16 = lv_color_to_u16(color);

    /* Corner circle centres in pixel-edge coordinates. */
    float left_cx = (float)(coords->x1 + r), right_cx = (float)(coords->x2 + 1 - r);
    float top_cy = (float)(coords->y1 + r), bottom_cy = (float)(coords->y2 + 1 - r);

    for(int32_t y = clip.y1; y <= clip.y2; y++) {
        uint16_t * row = lv_draw_sw_px(layer, layer->buf_area.x1, y);
        /* Only the top r and bottom r rows hold corners; with y1 = 0 and r = 10, rows 0..9 are top
           rows, and every other row is one plain span. */
        bool in_top = y < coords->y1 + r, in_bottom = y > coords->y2 - r;
        if(!in_top && !in_bottom) {
            fill_span(row + clip.x1 - layer->buf_area.x1, clip.x2 - clip.x1 + 1, c16, opa);
            continue;
        }
        float cy = in_top ? top_cy : bottom_cy;
        for(int32_t x = clip.x1; x <= clip.x2; x++) {
            uint32_t a;
            /* Columns left of x1 + r use the left corner circle, those right of x2 - r the right
               one, the middle ones full coverage. */
            if(x < coords->x1 + r) a = corner_coverage(x, y, left_cx, cy, (float)r);
            else if(x > coords->x2 - r) a = corner_coverage(x, y, right_cx, cy, (float)r);
            else a = 255;
            if(a == 0) continue;
            /* Corner coverage is scaled by opa, e.g. 128 at opa 255 gives 128. */
            lv_draw_sw_blend_px(row + x - layer->buf_area.x1, c16, a * opa / 255);
        }
    }
}
