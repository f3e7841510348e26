/* Bitmap fonts: glyph metrics and 4-bit coverage bitmaps. */
#ifndef LV_FONT_H
#define LV_FONT_H

#include "../../lv_conf.h"
#include "../misc/lv_types.h"

typedef enum {
    LV_FONT_GLYPH_FORMAT_NONE = 0,
    LV_FONT_GLYPH_FORMAT_A1 = 0x01,
    LV_FONT_GLYPH_FORMAT_A2 = 0x02,
    LV_FONT_GLYPH_FORMAT_A4 = 0x04,
    LV_FONT_GLYPH_FORMAT_A8 = 0x08,
} lv_font_glyph_format_t;

typedef struct {
    const lv_font_t * resolved_font; /* the font that holds the glyph */
    uint16_t adv_w;                  /* advance to the next glyph, px */
    uint16_t box_w;                  /* bitmap width, px */
    uint16_t box_h;                  /* bitmap height, px */
    int16_t ofs_x;                   /* bitmap left edge from the pen position */
    int16_t ofs_y;                   /* bitmap bottom edge above the base line */
    lv_font_glyph_format_t format;
    uint8_t is_placeholder;          /* glyph missing: a box is drawn */
    uint32_t gid;                    /* index of the glyph inside its font */
} lv_font_glyph_dsc_t;

typedef enum {
    LV_FONT_SUBPX_NONE,
} lv_font_subpx_t;

struct _lv_font_t {
    /* Fill dsc for a letter; false when the font lacks it. */
    bool (*get_glyph_dsc)(const lv_font_t * font, lv_font_glyph_dsc_t * dsc, uint32_t letter,
                          uint32_t letter_next);
    /* Coverage bitmap of a glyph: rows of box_w 4-bit values, each row starting on a byte. */
    const uint8_t * (*get_glyph_bitmap)(const lv_font_glyph_dsc_t * dsc);
    int32_t line_height;
    int32_t base_line; /* distance of the base line from the bottom of a line */
    uint8_t subpx;
    int8_t underline_position;
    int8_t underline_thickness;
    const void * dsc; /* the font's own glyph tables */
    const lv_font_t * fallback;
    void * user_data;
};

/* Glyph table layout of the compiled-in fonts. */
typedef struct {
    uint32_t bitmap_index; /* offset into the bitmap bytes */
    uint16_t adv_w;        /* advance in 1/16 px */
    uint8_t box_w;
    uint8_t box_h;
    int8_t ofs_x;
    int8_t ofs_y;
} lv_font_builtin_glyph_t;

typedef struct {
    uint32_t first_letter;          /* code point of glyphs[0] */
    uint32_t glyph_count;           /* consecutive code points covered */
    const lv_font_builtin_glyph_t * glyphs;
    const uint8_t * bitmaps;
} lv_font_builtin_dsc_t;

bool lv_font_builtin_get_glyph_dsc(const lv_font_t * font, lv_font_glyph_dsc_t * dsc,
                                   uint32_t letter, uint32_t letter_next);
const uint8_t * lv_font_builtin_get_glyph_bitmap(const lv_font_glyph_dsc_t * dsc);

bool lv_font_get_glyph_dsc(const lv_font_t * font, lv_font_glyph_dsc_t * dsc_out, uint32_t letter,
                           uint32_t letter_next);
const void * lv_font_get_glyph_bitmap(lv_font_glyph_dsc_t * g_dsc, void * draw_buf);
uint16_t lv_font_get_glyph_width(const lv_font_t * font, uint32_t letter, uint32_t letter_next);
int32_t lv_font_get_line_height(const lv_font_t * font);
const lv_font_t * lv_font_get_default(void);

#define LV_FONT_DECLARE(font_name) extern const lv_font_t font_name;

LV_FONT_DECLARE(lv_font_montserrat_12)
LV_FONT_DECLARE(lv_font_montserrat_14)
LV_FONT_DECLARE(lv_font_montserrat_16)
LV_FONT_DECLARE(lv_font_montserrat_18)
LV_FONT_DECLARE(lv_font_montserrat_20)
LV_FONT_DECLARE(lv_font_montserrat_22)
LV_FONT_DECLARE(lv_font_montserrat_24)
LV_FONT_DECLARE(lv_font_montserrat_26)
LV_FONT_DECLARE(lv_font_montserrat_28)
LV_FONT_DECLARE(lv_font_montserrat_30)
LV_FONT_DECLARE(lv_font_montserrat_32)
LV_FONT_DECLARE(lv_font_montserrat_34)
LV_FONT_DECLARE(lv_font_montserrat_36)
LV_FONT_DECLARE(lv_font_montserrat_38)
LV_FONT_DECLARE(lv_font_montserrat_40)
LV_FONT_DECLARE(lv_font_montserrat_42)
LV_FONT_DECLARE(lv_font_montserrat_44)
LV_FONT_DECLARE(lv_font_montserrat_46)
LV_FONT_DECLARE(lv_font_montserrat_48)

#endif
