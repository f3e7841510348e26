/* Arc widget: a background arc (main part) and an indicator arc. */
#include "lv_arc_private.h"
#include "../misc/lv_math.h"
#include "../display/lv_display.h"

static void arc_constructor(lv_obj_t * obj);
static void arc_draw(lv_obj_t * obj, lv_layer_t * layer);

/* The spinner uses this class as its base. instance_size covers lv_arc_t, and lv_spinner_t embeds
   lv_arc_t first, so the arc casts also work on spinners. */
const lv_obj_class_t lv_arc_class = {
    .base_class = &lv_obj_class,
    .constructor_cb = arc_constructor,
    .draw_cb = arc_draw,
    .instance_size = sizeof(lv_arc_t),
    .name = "lv_arc",
};

lv_obj_t * lv_arc_create(lv_obj_t * parent)
{
    lv_obj_t * obj = lv_obj_class_create_obj(&lv_arc_class, parent);
    /* The size is set only if creation succeeded. LV_DPX scales 150 for the display's density. */
    if(obj) lv_obj_set_size(obj, LV_DPX(150), LV_DPX(150));
    return obj;
}

static void arc_constructor(lv_obj_t * obj)
{
    lv_arc_t * arc = (lv_arc_t *)obj;
    /* These defaults bypass set_angle, so they are not normalised or invalidated. The background
       runs from 135 to 45, which unwrap_end turns into 135..405: a 270-degree sweep with its gap
       at the bottom. The indicator runs from 135 to 270, a 135-degree sweep. */
    arc->rotation = 0;
    arc->bg_angle_start = 135;
    arc->bg_angle_end = 45;
    arc->indic_angle_start = 135;
    arc->indic_angle_end = 270;
}

static void draw_part(lv_obj_t * obj, lv_layer_t * layer, lv_part_t part, int32_t start, int32_t end,
                      const lv_area_t * area)
{
    lv_arc_t * arc = (lv_arc_t *)obj;
    /* Each style is looked up for the given part, so the MAIN and INDICATOR parts can differ.
       Rotation is added only here, after unwrapping, so the stored angles stay in 0..360. */
    lv_draw_arc_dsc_t dsc = {
        .color = lv_obj_get_style_prop(obj, part, LV_STYLE_ARC_COLOR).color,
        .opa = (lv_opa_t)lv_obj_get_style_prop(obj, part, LV_STYLE_ARC_OPA).num,
        .width = lv_obj_get_style_prop(obj, part, LV_STYLE_ARC_WIDTH).num,
        .rounded = lv_obj_get_style_prop(obj, part, LV_STYLE_ARC_ROUNDED).num != 0,
        .start_angle = start + arc->rotation,
        .end_angle = end + arc->rotation,
    };
    lv_draw_sw_arc(layer, &dsc, area);
}

/* End angle as seen from start, so that a full turn stays a full turn. */
static int32_t unwrap_end(int32_t start, int32_t end)
{
    /* Example: start 270, end 90 gives 450, a 180-degree sweep. Start 0, end 360 stays 360, a full
       circle. Equal start and end give a zero sweep. */
    return end >= start ? end : end + 360;
}

static void arc_draw(lv_obj_t * obj, lv_layer_t * layer)
{
    lv_arc_t * arc = (lv_arc_t *)obj;
    lv_area_t content;
    lv_obj_get_content_coords(obj, &content);
    /* The background is drawn first so the indicator paints over it. Both parts use the content
       area, which lies inside the padding. */
    draw_part(obj, layer, LV_PART_MAIN, arc->bg_angle_start, unwrap_end(arc->bg_angle_start, arc->bg_angle_end),
              &content);
    draw_part(obj, layer, LV_PART_INDICATOR, arc->indic_angle_start,
              unwrap_end(arc->indic_angle_start, arc->indic_angle_end), &content);
}

/* Angles are kept in 0..360 (360 only as an end, meaning a full turn). */
static int32_t norm(int32_t angle)
{
    /* 360 is kept so that an end of 360 still means a full turn. Other values wrap: -90 gives (-90
       + 360) % 360 = 270, and 720 gives 0, not 360. */
    if(angle == 360) return 360;
    return ((angle % 360) + 360) % 360;
}

static void set_angle(lv_obj_t * obj, int32_t * field, int32_t value)
{
    value = norm(value);
    /* Nothing happens when the normalised value is unchanged. For example, setting 370 while the
       field holds 10 neither writes nor invalidates. */
    if(*field == value) return;
    *field = value;
    lv_obj_invalidate(obj);
}

/* The plain setters change the indicator angles, and the bg_ setters change the background angles. */
void lv_arc_set_start_angle(lv_obj_t * obj, int32_t start) { set_angle(obj, &((lv_arc_t *)obj)->indic_angle_start, start); }
void lv_arc_set_end_angle(lv_obj_t * obj, int32_t end) { set_angle(obj, &((lv_arc_t *)obj)->indic_angle_end, end); }
void lv_arc_set_bg_start_angle(lv_obj_t * obj, int32_t start) { set_angle(obj, &((lv_arc_t *)obj)->bg_angle_start, start); }
void lv_arc_set_bg_end_angle(lv_obj_t * obj, int32_t end) { set_angle(obj, &((lv_arc_t *)obj)->bg_angle_end, end); }

void lv_arc_set_angles(lv_obj_t * obj, int32_t start, int32_t end)
{
    /* Start and end can be set in either order, because drawing unwraps the end against the start.
       Each call normalises and invalidates on its own. */
    lv_arc_set_start_angle(obj, start);
    lv_arc_set_end_angle(obj, end);
}

void lv_arc_set_bg_angles(lv_obj_t * obj, int32_t start, int32_t end)
{
    lv_arc_set_bg_start_angle(obj, start);
    lv_arc_set_bg_end_angle(obj, end);
}

void lv_arc_set_rotation(lv_obj_t * obj, int32_t rotation)
{
    ((lv_arc_t *)obj)->rotation = rotation;
    lv_obj_invalidate(obj);
}

int32_t lv_arc_get_angle_start(lv_obj_t * obj) { return ((lv_arc_t *)obj)->indic_angle_start; }
int32_t lv_arc_get_angle_end(lv_obj_t * obj) { return ((lv_arc_t *)obj)->indic_angle_end; }
int32_t lv_arc_get_bg_angle_start(lv_obj_t * obj) { return ((lv_arc_t *)obj)->bg_angle_start; }
int32_t lv_arc_get_bg_angle_end(lv_obj_t * obj) { return ((lv_arc_t *)obj)->bg_angle_end; }
int32_t lv_arc_get_rotation(const lv_obj_t * obj) { return ((const lv_arc_t *)obj)->rotation; }
