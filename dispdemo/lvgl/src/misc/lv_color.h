/* Colours, opacity and pixel formats. */
#ifndef LV_COLOR_H
#define LV_COLOR_H

#include "lv_types.h"

/* Channels are stored in memory in the order blue, green, red: three bytes and no alpha. */
typedef struct {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
} lv_color_t;

/* Same byte order as lv_color_t, with an alpha byte after red. */
typedef struct {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    uint8_t alpha;
} lv_color32_t;

/* Packs 5, 6 and 5 bits into one 16-bit word, the same widths lv_color_to_u16 keeps. */
typedef struct {
    uint16_t blue : 5;
    uint16_t green : 6;
    uint16_t red : 5;
} lv_color16_t;

typedef uint8_t lv_opa_t;

/* Each step is a tenth of 255 rounded down, so LV_OPA_50 is 127 and LV_OPA_10 is 25. */
enum {
    LV_OPA_TRANSP = 0,
    LV_OPA_0 = 0,
    LV_OPA_10 = 25,
    LV_OPA_20 = 51,
    LV_OPA_30 = 76,
    LV_OPA_40 = 102,
    LV_OPA_50 = 127,
    LV_OPA_60 = 153,
    LV_OPA_70 = 178,
    LV_OPA_80 = 204,
    LV_OPA_90 = 229,
    LV_OPA_100 = 255,
    LV_OPA_COVER = 255,
};

/* Below this opacity nothing is drawn; above LV_OPA_MAX it counts as cover. */
#define LV_OPA_MIN 2
/* lv_opa_mix treats any opacity at or above this as fully covering. */
#define LV_OPA_MAX 253

/* UNKNOWN, RAW and RAW_ALPHA report 0 bits per pixel from lv_color_format_get_bpp. */
typedef enum {
    LV_COLOR_FORMAT_UNKNOWN = 0,
    LV_COLOR_FORMAT_RAW = 0x01,
    LV_COLOR_FORMAT_RAW_ALPHA = 0x02,
    LV_COLOR_FORMAT_L8 = 0x06,
    LV_COLOR_FORMAT_I1 = 0x07,
    LV_COLOR_FORMAT_I2 = 0x08,
    LV_COLOR_FORMAT_I4 = 0x09,
    LV_COLOR_FORMAT_I8 = 0x0A,
    LV_COLOR_FORMAT_A1 = 0x0B,
    LV_COLOR_FORMAT_A2 = 0x0C,
    LV_COLOR_FORMAT_A4 = 0x0D,
    LV_COLOR_FORMAT_A8 = 0x0E,
    LV_COLOR_FORMAT_RGB888 = 0x0F,
    LV_COLOR_FORMAT_ARGB8888 = 0x10,
    LV_COLOR_FORMAT_XRGB8888 = 0x11,
    LV_COLOR_FORMAT_RGB565 = 0x12,
    LV_COLOR_FORMAT_ARGB8565 = 0x13,
    LV_COLOR_FORMAT_RGB565A8 = 0x14,
    /* The native format is RGB565, which is 16 bits or 2 bytes per pixel. */
    LV_COLOR_FORMAT_NATIVE = LV_COLOR_FORMAT_RGB565,
} lv_color_format_t;

/* Bits per pixel of a colour format (0 for unknown formats). */
uint8_t lv_color_format_get_bpp(lv_color_format_t cf);
/* Bytes per pixel, rounded up. */
uint8_t lv_color_format_get_size(lv_color_format_t cf);
bool lv_color_format_has_alpha(lv_color_format_t cf);

lv_color_t lv_color_hex(uint32_t c);
lv_color_t lv_color_hex3(uint32_t c);
lv_color_t lv_color_make(uint8_t r, uint8_t g, uint8_t b);
lv_color_t lv_color_white(void);
lv_color_t lv_color_black(void);
bool lv_color_eq(lv_color_t c1, lv_color_t c2);
uint32_t lv_color_to_u32(lv_color_t color);
uint16_t lv_color_to_u16(lv_color_t color);
/* mix = 255 gives c1, 0 gives c2. */
lv_color_t lv_color_mix(lv_color_t c1, lv_color_t c2, uint8_t mix);
/* Combines two opacities by multiplying them, so 50% of 50% gives about a quarter. */
lv_opa_t lv_opa_mix(lv_opa_t opa1, lv_opa_t opa2);

#endif
