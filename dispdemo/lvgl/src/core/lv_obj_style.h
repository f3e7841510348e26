/* Local style properties of objects. */
#ifndef LV_OBJ_STYLE_H
#define LV_OBJ_STYLE_H

#include "lv_obj.h"
#include "../misc/lv_color.h"
#include "../misc/lv_text.h"

/* Identifiers are keys compared for equality in an object's style list. PROP_INV is 0 and
   PROP_LAST follows the last real property, so new properties go before it. */
typedef enum {
    LV_STYLE_PROP_INV = 0,
    LV_STYLE_BG_COLOR,
    LV_STYLE_BG_OPA,
    LV_STYLE_RADIUS,
    LV_STYLE_PAD_TOP,
    LV_STYLE_PAD_BOTTOM,
    LV_STYLE_PAD_LEFT,
    LV_STYLE_PAD_RIGHT,
    LV_STYLE_TEXT_COLOR,
    LV_STYLE_TEXT_OPA,
    LV_STYLE_TEXT_FONT,
    LV_STYLE_TEXT_ALIGN,
    LV_STYLE_TEXT_LETTER_SPACE,
    LV_STYLE_TEXT_LINE_SPACE,
    LV_STYLE_ARC_COLOR,
    LV_STYLE_ARC_OPA,
    LV_STYLE_ARC_WIDTH,
    LV_STYLE_ARC_ROUNDED,
    LV_STYLE_IMAGE_OPA,
    LV_STYLE_OPA,
    LV_STYLE_PROP_LAST,
} lv_style_prop_t;

/* Holds one value whose meaning depends on the property: colors use color, the font uses ptr, and
   every other property uses num, including opacities, alignment and bool flags. */
typedef union {
    int32_t num;
    const void * ptr;
    lv_color_t color;
} lv_style_value_t;

/* Radius large enough to make the shorter side round. */
#define LV_RADIUS_CIRCLE 0x7FFF

/* Adds or replaces the entry for exactly this prop and selector pair; padding, font and text
   spacing refresh the object's size, other properties only mark it for redraw. On allocation
   failure nothing changes. */
void lv_obj_set_local_style_prop(lv_obj_t * obj, lv_style_prop_t prop, lv_style_value_t value,
                                 lv_style_selector_t selector);
/* Value for the part (state ignored): local setting, else the theme's, else the default. */
lv_style_value_t lv_obj_get_style_prop(const lv_obj_t * obj, lv_part_t part, lv_style_prop_t prop);

void lv_obj_set_style_bg_color(lv_obj_t * obj, lv_color_t value, lv_style_selector_t selector);
void lv_obj_set_style_bg_opa(lv_obj_t * obj, lv_opa_t value, lv_style_selector_t selector);
void lv_obj_set_style_radius(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
/* Same as calling the four side setters with one value and one selector. */
void lv_obj_set_style_pad_all(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_pad_top(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_pad_bottom(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_pad_left(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_pad_right(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_text_color(lv_obj_t * obj, lv_color_t value, lv_style_selector_t selector);
void lv_obj_set_style_text_opa(lv_obj_t * obj, lv_opa_t value, lv_style_selector_t selector);
void lv_obj_set_style_text_font(lv_obj_t * obj, const lv_font_t * value,
                                lv_style_selector_t selector);
void lv_obj_set_style_text_align(lv_obj_t * obj, lv_text_align_t value,
                                 lv_style_selector_t selector);
void lv_obj_set_style_text_letter_space(lv_obj_t * obj, int32_t value,
                                        lv_style_selector_t selector);
void lv_obj_set_style_text_line_space(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_arc_color(lv_obj_t * obj, lv_color_t value, lv_style_selector_t selector);
void lv_obj_set_style_arc_opa(lv_obj_t * obj, lv_opa_t value, lv_style_selector_t selector);
void lv_obj_set_style_arc_width(lv_obj_t * obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_arc_rounded(lv_obj_t * obj, bool value, lv_style_selector_t selector);
void lv_obj_set_style_image_opa(lv_obj_t * obj, lv_opa_t value, lv_style_selector_t selector);
/* Opacity of the object with all its children, blended as one layer. */
void lv_obj_set_style_opa(lv_obj_t * obj, lv_opa_t value, lv_style_selector_t selector);

/* Getters resolve through lv_obj_get_style_prop: an entry of obj for the part whose state bits are
   all set, else for text properties an ancestor's MAIN entry, else the built-in default. */
lv_color_t lv_obj_get_style_bg_color(const lv_obj_t * obj, lv_part_t part);
lv_opa_t lv_obj_get_style_bg_opa(const lv_obj_t * obj, lv_part_t part);
int32_t lv_obj_get_style_radius(const lv_obj_t * obj, lv_part_t part);
lv_color_t lv_obj_get_style_text_color(const lv_obj_t * obj, lv_part_t part);
const lv_font_t * lv_obj_get_style_text_font(const lv_obj_t * obj, lv_part_t part);
lv_text_align_t lv_obj_get_style_text_align(const lv_obj_t * obj, lv_part_t part);
lv_opa_t lv_obj_get_style_opa(const lv_obj_t * obj, lv_part_t part);
int32_t lv_obj_get_style_arc_width(const lv_obj_t * obj, lv_part_t part);

#endif
