/* Applying a display's theme to new objects. */
#include "lv_theme.h"
#include "../core/lv_obj_private.h"
#include "../display/lv_display.h"
#include "../font/lv_font.h"
#include "../misc/lv_palette.h"

/* A NULL obj falls back to the default display. The theme returned can be NULL when that display
   has none, and every getter below checks for that. */
lv_theme_t * lv_theme_get_from_obj(lv_obj_t * obj)
{
    lv_display_t * disp = obj ? lv_obj_get_display(obj) : lv_display_get_default();
    return lv_display_get_theme(disp);
}

static void apply_chain(lv_theme_t * th, lv_obj_t * obj)
{
    /* The parent chain is applied root first, so the child's apply_cb runs last and its styles
       override what its parents set. A theme without apply_cb only passes the object on to its
       parents. */
    if(th->parent) apply_chain(th->parent, obj);
    if(th->apply_cb) th->apply_cb(th, obj);
}

void lv_theme_apply(lv_obj_t * obj)
{
    lv_theme_t * th = lv_theme_get_from_obj(obj);
    if(th) apply_chain(th, obj);
}

const lv_font_t * lv_theme_get_font_normal(lv_obj_t * obj)
{
    lv_theme_t * th = lv_theme_get_from_obj(obj);
    /* When there is no theme, the font falls back to LV_FONT_DEFAULT, and the two colour getters
       below fall back to the palette's main blue and main red. */
    return th ? th->font_normal : LV_FONT_DEFAULT;
}

lv_color_t lv_theme_get_color_primary(lv_obj_t * obj)
{
    lv_theme_t * th = lv_theme_get_from_obj(obj);
    return th ? th->color_primary : lv_palette_main(LV_PALETTE_BLUE);
}

lv_color_t lv_theme_get_color_secondary(lv_obj_t * obj)
{
    lv_theme_t * th = lv_theme_get_from_obj(obj);
    return th ? th->color_secondary : lv_palette_main(LV_PALETTE_RED);
}
