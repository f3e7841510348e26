/* Spinner: an arc whose indicator chases round the circle. The head (end
 * angle) and the tail (start angle) turn once per period on different
 * easing curves, so the indicator stretches and shrinks as it turns. */
#include "lv_spinner.h"
#include "lv_arc_private.h"
#include "../misc/lv_anim.h"
#include "../misc/lv_math.h"
#include "../display/lv_display.h"

/* The arc comes first so every lv_arc_t cast and arc function works on a spinner. duration and
   arc_sweep are only recorded for the getters. */
typedef struct {
    lv_arc_t arc;
    uint32_t duration;
    uint32_t arc_sweep;
} lv_spinner_t;

static void spinner_constructor(lv_obj_t * obj);

const lv_obj_class_t lv_spinner_class = {
    .base_class = &lv_arc_class,
    .constructor_cb = spinner_constructor,
    .instance_size = sizeof(lv_spinner_t),
    .name = "lv_spinner",
};

lv_obj_t * lv_spinner_create(lv_obj_t * parent)
{
    lv_obj_t * obj = lv_obj_class_create_obj(&lv_spinner_class, parent);
    if(obj) {
        lv_obj_set_size(obj, LV_DPX(100), LV_DPX(100));
        /* Every spinner starts animating at once, with a 1000 ms turn and a 200-degree indicator. */
        lv_spinner_set_anim_params(obj, LV_SPINNER_DEFAULT_ANIM_TIME, LV_SPINNER_DEFAULT_ARC_LENGTH);
    }
    return obj;
}

static void spinner_constructor(lv_obj_t * obj)
{
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_CLICKABLE);
}

/* Both callbacks go through the arc setters, so each frame is normalised and invalidated. For
   example, the head's value 560 is stored as 200. */
static void head_exec(void * obj, int32_t v) { lv_arc_set_end_angle(obj, v); }
static void tail_exec(void * obj, int32_t v) { lv_arc_set_start_angle(obj, v); }

/* The tail lingers at first and then catches up with the head. */
static int32_t tail_path(const lv_anim_t * a)
{
    /* Elapsed time is mapped onto the bezier input range, and the curve's output is scaled by the
       value range and added to the start value. The product is formed in 64 bits so a large range
       times the bezier value cannot overflow before the shift. */
    int32_t t = lv_map(a->act_time, 0, a->duration, 0, LV_BEZIER_VAL_MAX);
    int32_t step = lv_cubic_bezier(t, 716, 0, 512, 1024); /* (0.7, 0, 0.5, 1) */
    return (int32_t)(((int64_t)step * (a->end_value - a->start_value)) >> LV_BEZIER_VAL_SHIFT) + a->start_value;
}

void lv_spinner_set_anim_params(lv_obj_t * obj, uint32_t t, uint32_t angle)
{
    lv_spinner_t * spinner = (lv_spinner_t *)obj;
    spinner->duration = t;
    spinner->arc_sweep = angle;

    /* Deleting all of this object's animations first keeps a repeated call from stacking a second
       head/tail pair. */
    lv_anim_delete(obj, NULL);
    /* The background is a full circle. Rotation 270 moves angle 0 to 12 o'clock. */
    lv_arc_set_bg_angles(obj, 0, 360);
    lv_arc_set_rotation(obj, 270);
    lv_arc_set_angles(obj, 0, (int32_t)angle);
    /* A zero duration leaves a still indicator running from 0 to angle. */
    if(t == 0) return;

    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, obj);
    lv_anim_set_duration(&a, t);
    lv_anim_set_repeat_count(&a, LV_ANIM_REPEAT_INFINITE);

    lv_anim_set_exec_cb(&a, head_exec);
    /* One struct is reused, so both animations share the duration and infinite repeat, and only
       the callback, values and path change. Example with the defaults: the head runs 200→560 and
       the tail 0→360. Each makes one turn per period and, after normalising, ends where it began. */
    lv_anim_set_values(&a, (int32_t)angle, 360 + (int32_t)angle);
    lv_anim_set_path_cb(&a, lv_anim_path_ease_in_out);
    lv_anim_start(&a);

    lv_anim_set_exec_cb(&a, tail_exec);
    lv_anim_set_values(&a, 0, 360);
    lv_anim_set_path_cb(&a, tail_path);
    lv_anim_start(&a);
}

uint32_t lv_spinner_get_anim_duration(lv_obj_t * obj) { return ((lv_spinner_t *)obj)->duration; }
uint32_t lv_spinner_get_arc_sweep(lv_obj_t * obj) { return ((lv_spinner_t *)obj)->arc_sweep; }
