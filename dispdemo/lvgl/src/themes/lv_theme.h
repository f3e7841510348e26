/* Themes: default styles applied to each new object. */
#ifndef LV_THEME_H
#define LV_THEME_H

#include "../misc/lv_types.h"
#include "../misc/lv_color.h"

typedef void (*lv_theme_apply_cb_t)(lv_theme_t * th, lv_obj_t * obj);

struct _lv_theme_t {
    lv_theme_apply_cb_t apply_cb;
    lv_theme_t * parent;
    void * user_data;
    lv_display_t * disp;
    lv_color_t color_primary;
    lv_color_t color_secondary;
    const lv_font_t * font_small;
    const lv_font_t * font_normal;
    const lv_font_t * font_large;
    uint32_t flags;
};

/* The theme of the object's display. */
lv_theme_t * lv_theme_get_from_obj(lv_obj_t * obj);
/* Apply the display's theme to obj (done by every create function). */
void lv_theme_apply(lv_obj_t * obj);
const lv_font_t * lv_theme_get_font_normal(lv_obj_t * obj);
lv_color_t lv_theme_get_color_primary(lv_obj_t * obj);
lv_color_t lv_theme_get_color_secondary(lv_obj_t * obj);

#endif
