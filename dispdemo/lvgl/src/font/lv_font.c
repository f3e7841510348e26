/* Glyph look-up in the compiled-in font tables. */
#include "lv_font.h"

/* Glyphs are indexed by letter minus first_letter, so only one contiguous range is covered. The
   advance is stored in sixteenths of a pixel and rounded to the nearest pixel. Example: 150 gives
   (150 + 8) >> 4 = 9. */
bool lv_font_builtin_get_glyph_dsc(const lv_font_t * font, lv_font_glyph_dsc_t * dsc, uint32_t letter,
                                   uint32_t letter_next)
{
    (void)letter_next; /* no kerning tables */
    const lv_font_builtin_dsc_t * fd = font->dsc;
    /* Example: with first_letter 32 and glyph_count 95, letters 32 to 126 are found. */
    if(letter < fd->first_letter || letter >= fd->first_letter + fd->glyph_count) return false;
    uint32_t gid = letter - fd->first_letter;
    const lv_font_builtin_glyph_t * g = &fd->glyphs[gid];
    dsc->resolved_font = font;
    dsc->adv_w = (uint16_t)((g->adv_w + 8) >> 4);
    dsc->box_w = g->box_w;
    dsc->box_h = g->box_h;
    dsc->ofs_x = g->ofs_x;
    dsc->ofs_y = g->ofs_y;
    dsc->format = LV_FONT_GLYPH_FORMAT_A4;
    dsc->is_placeholder = 0;
    dsc->gid = gid;
    return true;
}

const uint8_t * lv_font_builtin_get_glyph_bitmap(const lv_font_glyph_dsc_t * dsc)
{
    const lv_font_builtin_dsc_t * fd = dsc->resolved_font->dsc;
    /* Bitmap_index is a byte offset into the font's shared bitmap array. */
    return &fd->bitmaps[fd->glyphs[dsc->gid].bitmap_index];
}

bool lv_font_get_glyph_dsc(const lv_font_t * font, lv_font_glyph_dsc_t * dsc_out, uint32_t letter,
                           uint32_t letter_next)
{
    /* Zero-width characters that never draw anything. */
    if(letter == '\n' || letter == '\r' || letter == 0x200B) {
        *dsc_out = (lv_font_glyph_dsc_t) {.resolved_font = font};
        return true;
    }
    /* The font and then its fallbacks are tried in order, and the first that knows the letter
       wins. */
    for(const lv_font_t * f = font; f; f = f->fallback) {
        if(f->get_glyph_dsc && f->get_glyph_dsc(f, dsc_out, letter, letter_next)) return true;
    }
    /* Missing glyph: a placeholder box about half the line height wide. */
    *dsc_out = (lv_font_glyph_dsc_t) {
        .resolved_font = font,
        .adv_w = (uint16_t)(font->line_height / 2),
        .box_w = (uint16_t)(font->line_height / 2),
        .box_h = (uint16_t)font->line_height,
        .ofs_y = (int16_t)-font->base_line,
        .is_placeholder = 1,
    };
    return false;
}

const void * lv_font_get_glyph_bitmap(lv_font_glyph_dsc_t * g_dsc, void * draw_buf)
{
    (void)draw_buf;
    const lv_font_t * f = g_dsc->resolved_font;
    /* Placeholders have no bitmap, so NULL is returned for them and for fonts without a bitmap
       callback. */
    if(f == NULL || g_dsc->is_placeholder || f->get_glyph_bitmap == NULL) return NULL;
    return f->get_glyph_bitmap(g_dsc);
}

uint16_t lv_font_get_glyph_width(const lv_font_t * font, uint32_t letter, uint32_t letter_next)
{
    lv_font_glyph_dsc_t g;
    /* The result is ignored, so a missing glyph gives the placeholder width of half the line
       height. */
    lv_font_get_glyph_dsc(font, &g, letter, letter_next);
    return g.adv_w;
}

int32_t lv_font_get_line_height(const lv_font_t * font)
{
    return font->line_height;
}

const lv_font_t * lv_font_get_default(void)
{
    return LV_FONT_DEFAULT;
}
