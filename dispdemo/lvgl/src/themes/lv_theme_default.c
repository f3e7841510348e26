/* The default theme.
 *
 * Light mode: screens in a very light grey with dark grey text, plain child
 * objects as white rounded cards with padding, arcs and spinners as a light
 * grey track with a rounded indicator in the primary colour. Dark mode uses
 * the dark counterparts. */
#include "lv_theme_default.h"
#include "../core/lv_obj_private.h"
#include "../display/lv_display.h"
#include "../font/lv_font.h"
#include "../misc/lv_palette.h"
#include "../widgets/lv_arc_private.h"

extern const lv_obj_class_t lv_spinner_class;

/* lv_theme_t is the first member, so the lv_theme_t pointer passed to the callbacks can be cast
   back to theme_default_t, as theme_apply does. */
typedef struct {
    lv_theme_t base;
    bool dark;
    /* Set by lv_theme_default_init and cleared by lv_theme_default_deinit. lv_theme_default_get
       returns NULL while it is false. */
    bool inited;
    lv_color_t color_scr;
    lv_color_t color_card;
    lv_color_t color_text;
    lv_color_t color_grey;
} theme_default_t;

/* There is one shared instance. Every init call rewrites this struct and returns the same pointer,
   so a second init for another display also changes what the first display's theme pointer reads. */
static theme_default_t theme;

static void apply_arc(theme_default_t * t, lv_obj_t * obj)
{
    /* The width is scaled for the display's density. The track and the indicator get the same
       width and rounded ends. */
    int32_t w = lv_display_dpx(t->base.disp, 15);
    lv_obj_set_style_arc_color(obj, t->color_grey, LV_PART_MAIN);
    lv_obj_set_style_arc_width(obj, w, LV_PART_MAIN);
    lv_obj_set_style_arc_rounded(obj, true, LV_PART_MAIN);
    lv_obj_set_style_arc_color(obj, t->base.color_primary, LV_PART_INDICATOR);
    lv_obj_set_style_arc_width(obj, w, LV_PART_INDICATOR);
    lv_obj_set_style_arc_rounded(obj, true, LV_PART_INDICATOR);
}

static void theme_apply(lv_theme_t * th, lv_obj_t * obj)
{
    theme_default_t * t = (theme_default_t *)th;
    /* An object without a parent is treated as a screen. The early return matters because a screen
       is also of lv_obj_class and would otherwise get the card style too. */
    if(lv_obj_get_parent(obj) == NULL) {
        lv_obj_set_style_bg_color(obj, t->color_scr, LV_PART_MAIN);
        lv_obj_set_style_bg_opa(obj, LV_OPA_COVER, LV_PART_MAIN);
        lv_obj_set_style_text_color(obj, t->color_text, LV_PART_MAIN);
        lv_obj_set_style_text_font(obj, th->font_normal, LV_PART_MAIN);
        return;
    }
    /* check_type matches only the exact class, so plain containers become cards while derived
       widgets such as labels do not. has_class also matches subclasses, so spinners, whose base is
       lv_arc_class, get the arc style. */
    if(lv_obj_check_type(obj, &lv_obj_class)) {
        lv_obj_set_style_bg_color(obj, t->color_card, LV_PART_MAIN);
        lv_obj_set_style_bg_opa(obj, LV_OPA_COVER, LV_PART_MAIN);
        /* The radius of 12 and padding of 20 are scaled by lv_display_dpx for the display's
           density. */
        lv_obj_set_style_radius(obj, lv_display_dpx(th->disp, 12), LV_PART_MAIN);
        lv_obj_set_style_pad_all(obj, lv_display_dpx(th->disp, 20), LV_PART_MAIN);
        lv_obj_set_style_text_color(obj, t->color_text, LV_PART_MAIN);
    }
    else if(lv_obj_has_class(obj, &lv_arc_class)) {
        apply_arc(t, obj);
    }
}

lv_theme_t * lv_theme_default_init(lv_display_t * disp, lv_color_t color_primary, lv_color_t color_secondary,
                                   bool dark, const lv_font_t * font)
{
    theme.base.apply_cb = theme_apply;
    theme.base.parent = NULL;
    theme.base.disp = disp;
    theme.base.color_primary = color_primary;
    theme.base.color_secondary = color_secondary;
    /* The one font given is used for the small, normal and large sizes alike. */
    theme.base.font_small = font;
    theme.base.font_normal = font;
    theme.base.font_large = font;
    theme.dark = dark;
    /* Dark mode uses fixed hex colours, while light mode derives its greys from the grey palette. */
    if(dark) {
        theme.color_scr = lv_color_hex(0x15171A);
        theme.color_card = lv_color_hex(0x282B30);
        theme.color_text = lv_color_hex(0xDBDEE0);
        theme.color_grey = lv_color_hex(0x2F3237);
    }
    else {
        theme.color_scr = lv_palette_lighten(LV_PALETTE_GREY, 4);
        theme.color_card = lv_color_white();
        theme.color_text = lv_palette_darken(LV_PALETTE_GREY, 4);
        theme.color_grey = lv_palette_lighten(LV_PALETTE_GREY, 2);
    }
    theme.inited = true;
    return &theme.base;
}

lv_theme_t * lv_theme_default_get(void)
{
    return theme.inited ? &theme.base : NULL;
}

bool lv_theme_default_is_inited(void)
{
    return theme.inited;
}

/* Only the flag is cleared. The fields stay as they are, so a pointer obtained earlier still reads
   the old settings. */
void lv_theme_default_deinit(void)
{
    theme.inited = false;
}
