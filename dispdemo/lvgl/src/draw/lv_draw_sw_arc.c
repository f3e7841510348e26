/* Anti-aliased arcs: a ring sector with optional round caps.
 *
 * Angles are degrees clockwise from 3 o'clock (y grows downwards). Each pixel
 * of the ring takes the coverage of the ring (distance from the centre)
 * times the coverage of the sector (signed distances from its two edge
 * lines); the round caps are discs of the ring's thickness at both ends. */
#include "lv_draw_sw.h"
#include "../misc/lv_math.h"

#include <math.h>

static float clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

typedef struct {
    float cx, cy;          /* centre, pixel-edge coordinates */
    float r_out, r_in;
    float span;            /* degrees, 0 < span < 360 unless full */
    bool full;
    float ns_x, ns_y;      /* normal of the start edge, pointing into the sector */
    float ne_x, ne_y;      /* normal of the end edge, pointing into the sector */
    bool rounded;
    float cap_r;
    float cap1_x, cap1_y, cap2_x, cap2_y;
} arc_geom_t;

static float sector_coverage(const arc_geom_t * g, float dx, float dy)
{
    if(g->full) return 1.0f;
    float ds = dx * g->ns_x + dy * g->ns_y;
    float de = dx * g->ne_x + dy * g->ne_y;
    float cs = clamp01(ds + 0.5f), ce = clamp01(de + 0.5f);
    return g->span <= 180.0f ? cs * ce : fmaxf(cs, ce);
}

static float cap_coverage(const arc_geom_t * g, float px, float py)
{
    float d1 = hypotf(px - g->cap1_x, py - g->cap1_y);
    float d2 = hypotf(px - g->cap2_x, py - g->cap2_y);
    return clamp01(g->cap_r - fminf(d1, d2) + 0.5f);
}

static void setup(arc_geom_t * g, const lv_draw_arc_dsc_t * dsc, const lv_area_t * coords)
{
    int32_t w = lv_area_get_width(coords), h = lv_area_get_height(coords);
    g->cx = (float)coords->x1 + (float)w / 2.0f;
    g->cy = (float)coords->y1 + (float)h / 2.0f;
    g->r_out = (float)LV_MIN(w, h) / 2.0f;
    g->r_in = fmaxf(0.0f, g->r_out - (float)dsc->width);

    int32_t start = ((dsc->start_angle % 360) + 360) % 360;
    int32_t end = ((dsc->end_angle % 360) + 360) % 360;
    int32_t span = end - start;
    if(span <= 0) span += 360;
    if(dsc->end_angle - dsc->start_angle >= 360) span = 360;
    g->span = (float)span;
    g->full = span >= 360;

    float a0 = (float)start * (float)M_PI / 180.0f;
    float a1 = (float)(start + span) * (float)M_PI / 180.0f;
    g->ns_x = -sinf(a0);
    g->ns_y = cosf(a0);
    g->ne_x = sinf(a1);
    g->ne_y = -cosf(a1);

    g->rounded = dsc->rounded && !g->full;
    g->cap_r = (g->r_out - g->r_in) / 2.0f;
    float r_mid = (g->r_out + g->r_in) / 2.0f;
    g->cap1_x = g->cx + r_mid * cosf(a0);
    g->cap1_y = g->cy + r_mid * sinf(a0);
    g->cap2_x = g->cx + r_mid * cosf(a1);
    g->cap2_y = g->cy + r_mid * sinf(a1);
}

void lv_draw_sw_arc(lv_layer_t * layer, const lv_draw_arc_dsc_t * dsc, const lv_area_t * coords)
{
    if(dsc->opa <= LV_OPA_MIN || dsc->width <= 0 || dsc->start_angle == dsc->end_angle) return;
    lv_area_t clip;
    if(!lv_area_intersect(&clip, coords, &layer->clip_area)) return;

    arc_geom_t g;
    setup(&g, dsc, coords);
    uint16_t c16 = lv_color_to_u16(dsc->color);
    float outer_sq = (g.r_out + 1.0f) * (g.r_out + 1.0f);
    float inner_sq = g.r_in > 1.0f ? (g.r_in - 1.0f) * (g.r_in - 1.0f) : 0.0f;

    for(int32_t y = clip.y1; y <= clip.y2; y++) {
        float dy = (float)y + 0.5f - g.cy;
        uint16_t * row = lv_draw_sw_px(layer, layer->buf_area.x1, y);
        for(int32_t x = clip.x1; x <= clip.x2; x++) {
            float dx = (float)x + 0.5f - g.cx;
            float d_sq = dx * dx + dy * dy;
            if(d_sq > outer_sq || d_sq < inner_sq) continue;
            float d = sqrtf(d_sq);
            float ring = clamp01(fminf(g.r_out - d, d - g.r_in) + 0.5f);
            if(ring <= 0.0f) continue;
            float cov = ring * sector_coverage(&g, dx, dy);
            if(g.rounded && cov < 1.0f) cov = fmaxf(cov, cap_coverage(&g, (float)x + 0.5f, (float)y + 0.5f));
            uint32_t a = (uint32_t)(cov * (float)dsc->opa + 0.5f);
            if(a) lv_draw_sw_blend_px(row + x - layer->buf_area.x1, c16, a);
        }
    }
}
