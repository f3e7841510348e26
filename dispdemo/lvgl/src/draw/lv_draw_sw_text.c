/* Text: lines broken by the layout rules of lv_text, glyphs blended by their 4-bit coverage. */
#include "lv_draw_sw.h"
#include "../font/lv_font.h"
#include "../misc/lv_math.h"

#include <string.h>

/* The bitmap holds 4 bits per pixel, two pixels per byte, each row padded to a whole byte. */
static void draw_glyph(lv_layer_t * layer, const lv_font_glyph_dsc_t * g, const uint8_t * bitmap,
                       int32_t x0, int32_t y0, uint16_t color, lv_opa_t opa)
{
    lv_area_t box = {x0, y0, x0 + g->box_w - 1, y0 + g->box_h - 1};
    lv_area_t clip;
    if(!lv_area_intersect(&clip, &box, &layer->clip_area)) return;

    /* E.g. box_w 5 gives 3 bytes per row. */
    int32_t row_bytes = (g->box_w + 1) / 2;
    for(int32_t y = clip.y1; y <= clip.y2; y++) {
        const uint8_t * src = bitmap + (size_t)(y - y0) * (size_t)row_bytes;
        uint16_t * dst = lv_draw_sw_px(layer, clip.x1, y);
        for(int32_t x = clip.x1; x <= clip.x2; x++, dst++) {
            int32_t bx = x - x0;
            /* Even columns take the high nibble, odd columns the low one. */
            uint32_t v = (src[bx >> 1] >> ((bx & 1) ? 0 : 4)) & 0x0F;
            if(v == 0) continue;
            /* Multiplying by 17 maps 0..15 onto 0..255 (15 * 17 = 255) before opa scales it. */
            lv_draw_sw_blend_px(dst, color, v * 17 * opa / 255);
        }
    }
}

static void draw_placeholder(lv_layer_t * layer, const lv_font_glyph_dsc_t * g, int32_t x0, int32_t y0,
                             lv_color_t color, lv_opa_t opa)
{
    /* The outline is one pixel narrower than box_w and is drawn as four one-pixel edges filled
       with radius 0. */
    lv_area_t box = {x0, y0, x0 + g->box_w - 2, y0 + g->box_h - 1};
    lv_area_t edges[4] = {
        {box.x1, box.y1, box.x2, box.y1}, {box.x1, box.y2, box.x2, box.y2},
        {box.x1, box.y1, box.x1, box.y2}, {box.x2, box.y1, box.x2, box.y2},
    };
    for(unsigned i = 0; i < 4; i++) lv_draw_sw_fill(layer, &edges[i], 0, color, opa);
}

static void draw_line(lv_layer_t * layer, const lv_draw_label_dsc_t * dsc, const char * txt, uint32_t len,
                      int32_t x, int32_t line_top)
{
    const lv_font_t * font = dsc->font;
    /* base_y is the baseline row; a glyph's box then ends ofs_y pixels above it. */
    int32_t base_y = line_top + font->line_height - font->base_line;
    uint16_t c16 = lv_color_to_u16(dsc->color);
    uint32_t i = 0;
    while(i < len) {
        uint32_t letter = lv_text_encoded_next(txt, &i);
        uint32_t j = i;
        /* The next letter is read through a copy of the index so i advances by one letter only; it
           feeds kerning and is 0 at the end of the line. */
        uint32_t next = i < len ? lv_text_encoded_next(txt, &j) : 0;
        if(letter == '\n' || letter == '\r') break;
        lv_font_glyph_dsc_t g;
        lv_font_get_glyph_dsc(font, &g, letter, next);
        int32_t gx = x + g.ofs_x;
        int32_t gy = base_y - g.box_h - g.ofs_y;
        if(g.is_placeholder) draw_placeholder(layer, &g, gx, gy, dsc->color, dsc->opa);
        else if(g.box_w && g.box_h) {
            const uint8_t * bitmap = lv_font_get_glyph_bitmap(&g, NULL);
            if(bitmap) draw_glyph(layer, &g, bitmap, gx, gy, c16, dsc->opa);
        }
        /* Letter spacing is added only after glyphs that advance the pen. */
        if(g.adv_w) x += g.adv_w + dsc->letter_space;
    }
}

void lv_draw_sw_label(lv_layer_t * layer, const lv_draw_label_dsc_t * dsc, const lv_area_t * coords,
                      const char * text)
{
    if(text == NULL || dsc->font == NULL || dsc->opa <= LV_OPA_MIN) return;
    lv_area_t clip;
    if(!lv_area_intersect(&clip, coords, &layer->clip_area)) return;
    lv_area_t saved = layer->clip_area;
    /* The clip is narrowed to coords for the whole label, so glyphs cannot spill outside it; it is
       restored at the end. */
    layer->clip_area = clip;

    int32_t max_w = lv_area_get_width(coords);
    /* Without wrap, the EXPAND flag lets a line run past max_w instead of breaking. */
    lv_text_flag_t flag = dsc->wrap ? LV_TEXT_FLAG_NONE : LV_TEXT_FLAG_EXPAND;
    int32_t line_h = dsc->font->line_height + dsc->line_space;
    uint32_t len = (uint32_t)strlen(text);
    uint32_t start = 0;
    int32_t y = coords->y1;

    /* Stops once a line would start below the clip. */
    while(start < len && y <= clip.y2) {
        int32_t line_w;
        uint32_t n = lv_text_get_next_line(&text[start], len - start, dsc->font, dsc->letter_space, max_w,
                                           &line_w, flag);
        /* A zero-length line would never advance start, so it ends the loop. */
        if(n == 0) break;
        /* A line covers rows y..y+line_h-1, so lines entirely above the clip are skipped but still
           consume their height. */
        if(y + line_h > clip.y1) {
            int32_t x = coords->x1;
            if(dsc->align == LV_TEXT_ALIGN_CENTER) x += (max_w - line_w) / 2;
            else if(dsc->align == LV_TEXT_ALIGN_RIGHT) x += max_w - line_w;
            draw_line(layer, dsc, &text[start], n, x, y);
        }
        start += n;
        y += line_h;
    }
    layer->clip_area = saved;
}
