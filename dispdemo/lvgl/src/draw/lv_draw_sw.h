/* Software drawing into RGB565 buffers. */
#ifndef LV_DRAW_SW_H
#define LV_DRAW_SW_H

#include "../misc/lv_area.h"
#include "../misc/lv_color.h"
#include "../misc/lv_text.h"
#include "lv_image_dsc.h"

/* A target buffer: rows of RGB565 pixels covering buf_area of the display. */
typedef struct {
    uint8_t * buf;
    int32_t stride;       /* bytes per row */
    lv_area_t buf_area;   /* display area of the buffer */
    lv_area_t clip_area;  /* drawing stays inside this display area */
} lv_layer_t;

typedef struct {
    const lv_font_t * font;
    lv_color_t color;
    lv_opa_t opa;
    lv_text_align_t align;
    int32_t letter_space;
    int32_t line_space;
    bool wrap; /* break lines at the area's width */
} lv_draw_label_dsc_t;

typedef struct {
    lv_color_t color;
    lv_opa_t opa;
    int32_t width;        /* ring thickness */
    int32_t start_angle;  /* degrees clockwise from 3 o'clock */
    int32_t end_angle;
    bool rounded;         /* round caps at both ends */
} lv_draw_arc_dsc_t;

/* Blend one pixel: a = 0..255 coverage of color over *px. */
static inline void lv_draw_sw_blend_px(uint16_t * px, uint16_t color, uint32_t a)
{
    if(a >= 255) {
        *px = color;
        return;
    }
    uint32_t bg = *px;
    uint32_t inv = 255 - a;
    uint32_t r = ((color >> 11) * a + (bg >> 11) * inv + 127) / 255;
    uint32_t g = (((color >> 5) & 0x3F) * a + ((bg >> 5) & 0x3F) * inv + 127) / 255;
    uint32_t b = ((color & 0x1F) * a + (bg & 0x1F) * inv + 127) / 255;
    *px = (uint16_t)(r << 11 | g << 5 | b);
}

static inline uint16_t * lv_draw_sw_px(const lv_layer_t * layer, int32_t x, int32_t y)
{
    return (uint16_t *)(layer->buf + (size_t)(y - layer->buf_area.y1) * layer->stride) +
           (x - layer->buf_area.x1);
}

/* Rectangle with rounded, anti-aliased corners. */
void lv_draw_sw_fill(lv_layer_t * layer, const lv_area_t * coords, int32_t radius, lv_color_t color,
                     lv_opa_t opa);
/* Text laid out in coords (lines from the top, aligned per line). */
void lv_draw_sw_label(lv_layer_t * layer, const lv_draw_label_dsc_t * dsc, const lv_area_t * coords,
                      const char * text);
/* Anti-aliased arc of the circle inscribed in coords. */
void lv_draw_sw_arc(lv_layer_t * layer, const lv_draw_arc_dsc_t * dsc, const lv_area_t * coords);
/* Image at its natural size with its top-left corner at coords. */
void lv_draw_sw_image(lv_layer_t * layer, const lv_image_dsc_t * img, const lv_area_t * coords,
                      lv_opa_t opa);
/* Mix src over dst with opa inside area (both layers cover area). */
void lv_draw_sw_mix_layer(lv_layer_t * dst, const lv_layer_t * src, const lv_area_t * area, lv_opa_t opa);
/* Copy pixels of area from src to dst. */
void lv_draw_sw_copy_layer(lv_layer_t * dst, const lv_layer_t * src, const lv_area_t * area);

#endif
