/* Layer copy and opacity mixing, used for objects drawn with an opacity. */
#include "lv_draw_sw.h"

#include <string.h>

/* The 2 bytes per pixel match RGB565 layers; both layers must cover every row of area. */
void lv_draw_sw_copy_layer(lv_layer_t * dst, const lv_layer_t * src, const lv_area_t * area)
{
    size_t row_bytes = (size_t)lv_area_get_width(area) * 2;
    for(int32_t y = area->y1; y <= area->y2; y++) {
        memcpy(lv_draw_sw_px(dst, area->x1, y), lv_draw_sw_px(src, area->x1, y), row_bytes);
    }
}

void lv_draw_sw_mix_layer(lv_layer_t * dst, const lv_layer_t * src, const lv_area_t * area, lv_opa_t opa)
{
    for(int32_t y = area->y1; y <= area->y2; y++) {
        uint16_t * d = lv_draw_sw_px(dst, area->x1, y);
        const uint16_t * s = lv_draw_sw_px(src, area->x1, y);
        for(int32_t x = area->x1; x <= area->x2; x++, d++, s++) {
            /* Equal pixels are skipped because blending a colour over itself returns the same
               value: (c*a + c*(255-a) + 127)/255 = c. */
            if(*s != *d) lv_draw_sw_blend_px(d, *s, opa);
        }
    }
}
