/* The Material Design palette. */
#ifndef LV_PALETTE_H
#define LV_PALETTE_H

#include "lv_color.h"

/* Members run from 0 for RED to 18 for GREY, so LV_PALETTE_LAST equals the count, 19. */
typedef enum {
    LV_PALETTE_RED,
    LV_PALETTE_PINK,
    LV_PALETTE_PURPLE,
    LV_PALETTE_DEEP_PURPLE,
    LV_PALETTE_INDIGO,
    LV_PALETTE_BLUE,
    LV_PALETTE_LIGHT_BLUE,
    LV_PALETTE_CYAN,
    LV_PALETTE_TEAL,
    LV_PALETTE_GREEN,
    LV_PALETTE_LIGHT_GREEN,
    LV_PALETTE_LIME,
    LV_PALETTE_YELLOW,
    LV_PALETTE_AMBER,
    LV_PALETTE_ORANGE,
    LV_PALETTE_DEEP_ORANGE,
    LV_PALETTE_BROWN,
    LV_PALETTE_BLUE_GREY,
    LV_PALETTE_GREY,
    LV_PALETTE_LAST,
    /* 0xff lies far beyond LV_PALETTE_LAST, so it never collides with a real member. */
    LV_PALETTE_NONE = 0xff,
} lv_palette_t;

lv_color_t lv_palette_main(lv_palette_t p);
/* lvl 1..5: lighter shades. */
lv_color_t lv_palette_lighten(lv_palette_t p, uint8_t lvl);
/* lvl 1..4: darker shades. */
lv_color_t lv_palette_darken(lv_palette_t p, uint8_t lvl);

#endif
