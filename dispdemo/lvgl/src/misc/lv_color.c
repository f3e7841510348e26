/* Colour construction, mixing and pixel-format sizes. */
#include "lv_color.h"

/* Formats not listed, including UNKNOWN, RAW and RAW_ALPHA, give 0 bits; RGB565A8 counts as 24
   like ARGB8565. */
uint8_t lv_color_format_get_bpp(lv_color_format_t cf)
{
    switch(cf) {
        case LV_COLOR_FORMAT_I1:
        case LV_COLOR_FORMAT_A1: return 1;
        case LV_COLOR_FORMAT_I2:
        case LV_COLOR_FORMAT_A2: return 2;
        case LV_COLOR_FORMAT_I4:
        case LV_COLOR_FORMAT_A4: return 4;
        case LV_COLOR_FORMAT_L8:
        case LV_COLOR_FORMAT_A8:
        case LV_COLOR_FORMAT_I8: return 8;
        case LV_COLOR_FORMAT_RGB565: return 16;
        case LV_COLOR_FORMAT_RGB565A8:
        case LV_COLOR_FORMAT_ARGB8565:
        case LV_COLOR_FORMAT_RGB888: return 24;
        case LV_COLOR_FORMAT_ARGB8888:
        case LV_COLOR_FORMAT_XRGB8888: return 32;
        default: return 0;
    }
}

uint8_t lv_color_format_get_size(lv_color_format_t cf)
{
    /* Adding 7 before the shift rounds up to whole bytes: 1, 2 and 4 bpp give 1 byte, 24 gives 3,
       and an unknown format gives 0. */
    return (uint8_t)((lv_color_format_get_bpp(cf) + 7) >> 3);
}

bool lv_color_format_has_alpha(lv_color_format_t cf)
{
    switch(cf) {
        case LV_COLOR_FORMAT_A1:
        case LV_COLOR_FORMAT_A2:
        case LV_COLOR_FORMAT_A4:
        case LV_COLOR_FORMAT_A8:
        case LV_COLOR_FORMAT_ARGB8888:
        case LV_COLOR_FORMAT_ARGB8565:
        case LV_COLOR_FORMAT_RGB565A8: return true;
        default: return false;
    }
}

lv_color_t lv_color_make(uint8_t r, uint8_t g, uint8_t b)
{
    lv_color_t c = {.blue = b, .green = g, .red = r};
    return c;
}

lv_color_t lv_color_hex(uint32_t c)
{
    /* Reads 0xRRGGBB; the casts drop any bits above the low 24. */
    return lv_color_make((uint8_t)(c >> 16), (uint8_t)(c >> 8), (uint8_t)c);
}

lv_color_t lv_color_hex3(uint32_t c)
{
    uint8_t r = (uint8_t)((c >> 8) & 0xF), g = (uint8_t)((c >> 4) & 0xF), b = (uint8_t)(c & 0xF);
    /* Each 4-bit digit is copied into both nibbles, so 0xF80 gives red 0xFF, green 0x88 and blue
       0x00. */
    return lv_color_make((uint8_t)(r | r << 4), (uint8_t)(g | g << 4), (uint8_t)(b | b << 4));
}

lv_color_t lv_color_white(void)
{
    return lv_color_make(0xFF, 0xFF, 0xFF);
}

lv_color_t lv_color_black(void)
{
    return lv_color_make(0, 0, 0);
}

bool lv_color_eq(lv_color_t c1, lv_color_t c2)
{
    return c1.red == c2.red && c1.green == c2.green && c1.blue == c2.blue;
}

uint32_t lv_color_to_u32(lv_color_t color)
{
    /* Alpha is always set to 0xFF, so the result is an opaque 0xAARRGGBB value. */
    return 0xFF000000u | (uint32_t)color.red << 16 | (uint32_t)color.green << 8 | color.blue;
}

uint16_t lv_color_to_u16(lv_color_t color)
{
    /* Keeps the top 5 bits of red, 6 of green and 5 of blue; pure red 0xFF gives 0xF800. */
    return (uint16_t)(((color.red & 0xF8) << 8) | ((color.green & 0xFC) << 3) | (color.blue >> 3));
}

lv_color_t lv_color_mix(lv_color_t c1, lv_color_t c2, uint8_t mix)
{
    lv_color_t r;
    /* Weighted average with rounding: c1.red 255, c2.red 0 and mix 128 give (32640 + 127) / 255 =
       128. */
    r.red = (uint8_t)((c1.red * mix + c2.red * (255 - mix) + 127) / 255);
    r.green = (uint8_t)((c1.green * mix + c2.green * (255 - mix) + 127) / 255);
    r.blue = (uint8_t)((c1.blue * mix + c2.blue * (255 - mix) + 127) / 255);
    return r;
}

lv_opa_t lv_opa_mix(lv_opa_t opa1, lv_opa_t opa2)
{
    /* An opacity of LV_OPA_MAX or more counts as full cover, so the other one is returned
       unchanged; otherwise 128 with 128 gives (16384 + 127) / 255 = 64. */
    if(opa1 >= LV_OPA_MAX) return opa2;
    if(opa2 >= LV_OPA_MAX) return opa1;
    return (lv_opa_t)((opa1 * opa2 + 127) / 255);
}
