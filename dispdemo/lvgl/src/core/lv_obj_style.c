/* Local style properties: one list per object, holding the theme's settings
 * and the application's (a later setting of the same property and selector
 * replaces the earlier one). Text properties are inherited from the parent. */
#include "lv_obj_private.h"
#include "../../lv_conf.h"
#include "../font/lv_font.h"
#include "../misc/lv_mem.h"

/* Selectors pack the part in bits 16 to 23 and the state flags in the low 16 bits; find_entry
   compares the part field exactly and treats the state field as a set of flags that must all be
   on. */
#define PART_MASK 0xFF0000u
#define STATE_MASK 0x00FFFFu

/* Only these text properties fall through to the parent when an object has no matching entry;
   every other property stops at the object itself and then uses its default. */
static bool is_inherited(lv_style_prop_t prop)
{
    switch(prop) {
        case LV_STYLE_TEXT_COLOR:
        case LV_STYLE_TEXT_OPA:
        case LV_STYLE_TEXT_FONT:
        case LV_STYLE_TEXT_ALIGN:
        case LV_STYLE_TEXT_LETTER_SPACE:
        case LV_STYLE_TEXT_LINE_SPACE: return true;
        default: return false;
    }
}

/* Starting from num = 0 means every property not listed (bg_opa, radius, paddings, widths,
   spacing, arc_rounded) reads as zero; colors, the font, alignment and the opacities that must
   start visible are set explicitly. */
static lv_style_value_t default_value(lv_style_prop_t prop)
{
    lv_style_value_t v = {.num = 0};
    switch(prop) {
        case LV_STYLE_BG_COLOR: v.color = lv_color_white(); break;
        case LV_STYLE_TEXT_COLOR: v.color = lv_color_black(); break;
        case LV_STYLE_ARC_COLOR: v.color = lv_color_hex(0xC4C4C4); break;
        case LV_STYLE_TEXT_FONT: v.ptr = LV_FONT_DEFAULT; break;
        case LV_STYLE_TEXT_ALIGN: v.num = LV_TEXT_ALIGN_AUTO; break;
        case LV_STYLE_TEXT_OPA:
        case LV_STYLE_ARC_OPA:
        case LV_STYLE_IMAGE_OPA:
        case LV_STYLE_OPA: v.num = LV_OPA_COVER; break;
        default: break; /* bg_opa transparent, sizes 0 */
    }
    return v;
}

/* These properties change the content's size (padding shrinks the content area, font and spacing
   change text metrics), so setting them needs a size refresh rather than only a redraw. */
static bool geometry_prop(lv_style_prop_t prop)
{
    return prop == LV_STYLE_PAD_TOP || prop == LV_STYLE_PAD_BOTTOM || prop == LV_STYLE_PAD_LEFT ||
           prop == LV_STYLE_PAD_RIGHT || prop == LV_STYLE_TEXT_FONT || prop == LV_STYLE_TEXT_LETTER_SPACE ||
           prop == LV_STYLE_TEXT_LINE_SPACE;
}

/* Entries are unique per (prop, selector) pair: a match is overwritten in place, otherwise the
   list grows by one. Selectors differing only in state, e.g. MAIN and MAIN|PRESSED, are separate
   entries. */
void lv_obj_set_local_style_prop(lv_obj_t * obj, lv_style_prop_t prop, lv_style_value_t value,
                                 lv_style_selector_t selector)
{
    lv_style_entry_t * e = NULL;
    for(uint32_t i = 0; i < obj->style_cnt; i++) {
        if(obj->styles[i].prop == prop && obj->styles[i].selector == selector) e = &obj->styles[i];
    }
    if(e == NULL) {
        lv_style_entry_t * list = lv_realloc(obj->styles, sizeof(*list) * (obj->style_cnt + 1));
        /* On allocation failure the call returns with the list and the object unchanged, and with
           no refresh or redraw. */
        if(list == NULL) return;
        obj->styles = list;
        e = &list[obj->style_cnt++];
        e->prop = prop;
        e->selector = selector;
    }
    e->value = value;

    /* Geometry changes go through lv_obj_refresh_self_size, which recomputes the area as well as
       redrawing; other properties only mark the object for redraw. */
    if(geometry_prop(prop)) {
        lv_obj_refresh_self_size(obj);
    }
    else {
        lv_obj_invalidate(obj);
    }
}

/* Removal copies the last entry into the freed slot, so list order is not kept, and the allocation
   is not shrunk but reused by the next set. Since entries are unique, at most one is removed; a
   missing pair does nothing and triggers no redraw. */
void lv_obj_remove_local_style_prop(lv_obj_t * obj, lv_style_prop_t prop, lv_style_selector_t selector)
{
    for(uint32_t i = 0; i < obj->style_cnt; i++) {
        if(obj->styles[i].prop == prop && obj->styles[i].selector == selector) {
            obj->styles[i] = obj->styles[obj->style_cnt - 1];
            obj->style_cnt--;
            lv_obj_invalidate(obj);
            return;
        }
    }
}

/* The entry for part whose state bits all apply to obj; the most specific state wins. */
static const lv_style_entry_t * find_entry(const lv_obj_t * obj, lv_part_t part, lv_style_prop_t prop)
{
    const lv_style_entry_t * best = NULL;
    for(uint32_t i = 0; i < obj->style_cnt; i++) {
        const lv_style_entry_t * e = &obj->styles[i];
        if(e->prop != prop || (e->selector & PART_MASK) != part) continue;
        uint32_t state = e->selector & STATE_MASK;
        /* An entry applies only when every state bit in its selector is set on the object; a state
           of 0 always applies. */
        if((state & obj->state) != state) continue;
        /* With obj->state PRESSED|CHECKED, entries with state 0, PRESSED and PRESSED|CHECKED all
           pass the check above; the numerically largest state value wins, and on equal values the
           later entry wins because of >=. */
        if(best == NULL || state >= (best->selector & STATE_MASK)) best = e;
    }
    return best;
}

lv_style_value_t lv_obj_get_style_prop(const lv_obj_t * obj, lv_part_t part, lv_style_prop_t prop)
{
    /* Inherited text properties climb the parent chain; the first object holding an applicable
       entry supplies the value, checked against that ancestor's own state. */
    for(const lv_obj_t * o = obj; o; o = o->parent) {
        const lv_style_entry_t * e = find_entry(o, part, prop);
        if(e) return e->value;
        if(!is_inherited(prop)) break;
        /* Ancestors are searched in their MAIN part, since the child's part (e.g. an indicator)
           need not exist on the parent. */
        part = LV_PART_MAIN;
    }
    /* Reached when nothing matched on obj or, for inherited properties, on any ancestor up to the
       root. */
    return default_value(prop);
}

static void set_num(lv_obj_t * obj, lv_style_prop_t prop, int32_t v, lv_style_selector_t sel)
{
    /* Numeric, opacity, alignment and bool values are all widened into the num member; the getters
       cast num back to the narrower type. */
    lv_obj_set_local_style_prop(obj, prop, (lv_style_value_t) {.num = v}, sel);
}

static void set_color(lv_obj_t * obj, lv_style_prop_t prop, lv_color_t v, lv_style_selector_t sel)
{
    lv_obj_set_local_style_prop(obj, prop, (lv_style_value_t) {.color = v}, sel);
}

void lv_obj_set_style_bg_color(lv_obj_t * obj, lv_color_t v, lv_style_selector_t s) { set_color(obj, LV_STYLE_BG_COLOR, v, s); }
void lv_obj_set_style_bg_opa(lv_obj_t * obj, lv_opa_t v, lv_style_selector_t s) { set_num(obj, LV_STYLE_BG_OPA, v, s); }
void lv_obj_set_style_radius(lv_obj_t * obj, int32_t v, lv_style_selector_t s) { set_num(obj, LV_STYLE_RADIUS, v, s); }
void lv_obj_set_style_pad_top(lv_obj_t * obj, int32_t v, lv_style_selector_t s) { set_num(obj, LV_STYLE_PAD_TOP, v, s); }
void lv_obj_set_style_pad_bottom(lv_obj_t * obj, int32_t v, lv_style_selector_t s) { set_num(obj, LV_STYLE_PAD_BOTTOM, v, s); }
void lv_obj_set_style_pad_left(lv_obj_t * obj, int32_t v, lv_style_selector_t s) { set_num(obj, LV_STYLE_PAD_LEFT, v, s); }
void lv_obj_set_style_pad_right(lv_obj_t * obj, int32_t v, lv_style_selector_t s) { set_num(obj, LV_STYLE_PAD_RIGHT, v, s); }
void lv_obj_set_style_text_color(lv_obj_t * obj, lv_color_t v, lv_style_selector_t s) { set_color(obj, LV_STYLE_TEXT_COLOR, v, s); }
void lv_obj_set_style_text_opa(lv_obj_t * obj, lv_opa_t v, lv_style_selector_t s) { set_num(obj, LV_STYLE_TEXT_OPA, v, s); }
void lv_obj_set_style_text_align(lv_obj_t * obj, lv_text_align_t v, lv_style_selector_t s) { set_num(obj, LV_STYLE_TEXT_ALIGN, v, s); }
void lv_obj_set_style_text_letter_space(lv_obj_t * obj, int32_t v, lv_style_selector_t s) { set_num(obj, LV_STYLE_TEXT_LETTER_SPACE, v, s); }
void lv_obj_set_style_text_line_space(lv_obj_t * obj, int32_t v, lv_style_selector_t s) { set_num(obj, LV_STYLE_TEXT_LINE_SPACE, v, s); }
void lv_obj_set_style_arc_color(lv_obj_t * obj, lv_color_t v, lv_style_selector_t s) { set_color(obj, LV_STYLE_ARC_COLOR, v, s); }
void lv_obj_set_style_arc_opa(lv_obj_t * obj, lv_opa_t v, lv_style_selector_t s) { set_num(obj, LV_STYLE_ARC_OPA, v, s); }
void lv_obj_set_style_arc_width(lv_obj_t * obj, int32_t v, lv_style_selector_t s) { set_num(obj, LV_STYLE_ARC_WIDTH, v, s); }
void lv_obj_set_style_arc_rounded(lv_obj_t * obj, bool v, lv_style_selector_t s) { set_num(obj, LV_STYLE_ARC_ROUNDED, v, s); }
void lv_obj_set_style_image_opa(lv_obj_t * obj, lv_opa_t v, lv_style_selector_t s) { set_num(obj, LV_STYLE_IMAGE_OPA, v, s); }
void lv_obj_set_style_opa(lv_obj_t * obj, lv_opa_t v, lv_style_selector_t s) { set_num(obj, LV_STYLE_OPA, v, s); }

void lv_obj_set_style_text_font(lv_obj_t * obj, const lv_font_t * v, lv_style_selector_t s)
{
    lv_obj_set_local_style_prop(obj, LV_STYLE_TEXT_FONT, (lv_style_value_t) {.ptr = v}, s);
}

/* Four separate settings under the same selector, each one refreshing the object's size. */
void lv_obj_set_style_pad_all(lv_obj_t * obj, int32_t v, lv_style_selector_t s)
{
    lv_obj_set_style_pad_top(obj, v, s);
    lv_obj_set_style_pad_bottom(obj, v, s);
    lv_obj_set_style_pad_left(obj, v, s);
    lv_obj_set_style_pad_right(obj, v, s);
}

/* Each getter reads the union member its setter wrote, so a property's setter and getter must
   agree on num, ptr or color. */
lv_color_t lv_obj_get_style_bg_color(const lv_obj_t * obj, lv_part_t part) { return lv_obj_get_style_prop(obj, part, LV_STYLE_BG_COLOR).color; }
lv_opa_t lv_obj_get_style_bg_opa(const lv_obj_t * obj, lv_part_t part) { return (lv_opa_t)lv_obj_get_style_prop(obj, part, LV_STYLE_BG_OPA).num; }
int32_t lv_obj_get_style_radius(const lv_obj_t * obj, lv_part_t part) { return lv_obj_get_style_prop(obj, part, LV_STYLE_RADIUS).num; }
lv_color_t lv_obj_get_style_text_color(const lv_obj_t * obj, lv_part_t part) { return lv_obj_get_style_prop(obj, part, LV_STYLE_TEXT_COLOR).color; }
const lv_font_t * lv_obj_get_style_text_font(const lv_obj_t * obj, lv_part_t part) { return lv_obj_get_style_prop(obj, part, LV_STYLE_TEXT_FONT).ptr; }
lv_text_align_t lv_obj_get_style_text_align(const lv_obj_t * obj, lv_part_t part) { return (lv_text_align_t)lv_obj_get_style_prop(obj, part, LV_STYLE_TEXT_ALIGN).num; }
lv_opa_t lv_obj_get_style_opa(const lv_obj_t * obj, lv_part_t part) { return (lv_opa_t)lv_obj_get_style_prop(obj, part, LV_STYLE_OPA).num; }
int32_t lv_obj_get_style_arc_width(const lv_obj_t * obj, lv_part_t part) { return lv_obj_get_style_prop(obj, part, LV_STYLE_ARC_WIDTH).num; }
