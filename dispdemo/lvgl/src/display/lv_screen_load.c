/* Loading a screen, at once or with a fade. */
#include "lv_display_private.h"
#include "../core/lv_obj_private.h"
#include "../misc/lv_anim.h"

typedef struct {
    lv_display_t * disp;
    lv_screen_load_anim_t type;
} load_ctx_t;

/* A null object is ignored, so callers can pass prev_scr or act_scr unchecked; v is narrowed to
   lv_opa_t, so it must already lie in 0..255, as the animation's LV_OPA_TRANSP..LV_OPA_COVER
   values do. */
static void set_opa(lv_obj_t * obj, int32_t v)
{
    if(obj) lv_obj_set_style_opa(obj, (lv_opa_t)v, LV_PART_MAIN);
}

static void anim_exec(lv_anim_t * a, int32_t v)
{
    /* user_data is the display set by lv_screen_load_anim; after anim_start the animated screen is
       reached through the display's fields, not through a->var. */
    lv_display_t * d = a->user_data;
    /* Fade in: the new screen appears over the old; fade out: the old one vanishes over the new. */
    set_opa(d->draw_prev_over_act ? d->prev_scr : d->act_scr, v);
}

/* Keeps the old screen in prev_scr so the refresh draws both screens until finish clears it;
   clearing scr_to_load marks that any delay is over. */
static void switch_screens(lv_display_t * d, lv_obj_t * new_scr)
{
    lv_obj_t * old = d->act_scr;
    d->prev_scr = old;
    d->act_scr = new_scr;
    d->scr_to_load = NULL;
    if(old) lv_obj_send_event(old, LV_EVENT_SCREEN_UNLOAD_START, NULL);
    lv_obj_send_event(new_scr, LV_EVENT_SCREEN_LOAD_START, NULL);
    lv_obj_invalidate(new_scr);
}

/* Runs when the delay has elapsed, so during the delay the old screen stays active and the new one
   waits in scr_to_load. */
static void anim_start(lv_anim_t * a)
{
    lv_display_t * d = a->user_data;
    lv_obj_t * new_scr = a->var;
    switch_screens(d, new_scr);
    /* The animation already applied its first value to the new screen. */
    if(d->draw_prev_over_act && d->prev_scr) set_opa(d->prev_scr, LV_OPA_COVER);
}

/* Clears the animation state before sending any event, so a handler that loads another screen
   finds no running animation and does not re-enter finish; both screens lose their local opacity
   and return to their styled look. */
static void finish(lv_display_t * d)
{
    lv_obj_t * old = d->prev_scr;
    lv_obj_t * act = d->act_scr;
    d->scr_anim = NULL;
    d->prev_scr = NULL;
    d->draw_prev_over_act = false;
    if(act) {
        lv_obj_remove_local_style_prop(act, LV_STYLE_OPA, LV_PART_MAIN);
        lv_obj_send_event(act, LV_EVENT_SCREEN_LOADED, NULL);
        lv_obj_invalidate(act);
    }
    if(old) {
        lv_obj_remove_local_style_prop(old, LV_STYLE_OPA, LV_PART_MAIN);
        lv_obj_send_event(old, LV_EVENT_SCREEN_UNLOADED, NULL);
        /* The old screen is deleted only after its SCREEN_UNLOADED event, and only when the load
           asked for auto deletion. */
        if(d->del_prev) lv_obj_delete(old);
    }
}

static void anim_completed(lv_anim_t * a)
{
    finish(a->user_data);
}

/* Clears scr_anim only if it still names this animation, so deleting an older animation never
   drops the handle of a newer one. */
static void anim_deleted(lv_anim_t * a)
{
    lv_display_t * d = a->user_data;
    if(d->scr_anim == a) d->scr_anim = NULL;
}

void lv_screen_load_finish(lv_display_t * d)
{
    lv_anim_t * a = d->scr_anim;
    if(a == NULL) return;
    lv_obj_t * var = a->var;
    /* If the animation is still in its delay, scr_to_load still equals its screen, so the switch
       anim_start would have made is done here first. */
    if(d->scr_to_load == var) switch_screens(d, var);
    d->scr_anim = NULL;
    lv_anim_delete(var, NULL);
    finish(d);
}

void lv_screen_load(lv_obj_t * scr)
{
    lv_screen_load_anim(scr, LV_SCREEN_LOAD_ANIM_NONE, 0, 0, false);
}

/* Any running load is finished first, so a display has at most one load animation; a screen that
   is already active afterwards is left alone. */
void lv_screen_load_anim(lv_obj_t * new_scr, lv_screen_load_anim_t anim_type, uint32_t time,
                         uint32_t delay, bool auto_del)
{
    lv_display_t * d = lv_obj_get_display(new_scr);
    if(d == NULL) return;
    lv_screen_load_finish(d);
    if(d->act_scr == new_scr) return;

    d->del_prev = auto_del;
    /* A zero time and zero delay take the immediate path even for a fade, e.g. FADE_IN with 0, 0. */
    if(anim_type == LV_SCREEN_LOAD_ANIM_NONE || (time == 0 && delay == 0)) {
        switch_screens(d, new_scr);
        lv_obj_invalidate(new_scr);
        finish(d);
        return;
    }

    d->scr_to_load = new_scr;
    d->draw_prev_over_act = anim_type == LV_SCREEN_LOAD_ANIM_FADE_OUT;

    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, new_scr);
    lv_anim_set_user_data(&a, d);
    lv_anim_set_duration(&a, time);
    lv_anim_set_delay(&a, delay);
    lv_anim_set_early_apply(&a, false);
    /* A fade-out drives the old screen from opaque to transparent; a fade-in drives the new screen
       from transparent to opaque. */
    if(d->draw_prev_over_act) lv_anim_set_values(&a, LV_OPA_COVER, LV_OPA_TRANSP);
    else lv_anim_set_values(&a, LV_OPA_TRANSP, LV_OPA_COVER);
    lv_anim_set_custom_exec_cb(&a, anim_exec);
    lv_anim_set_start_cb(&a, anim_start);
    lv_anim_set_completed_cb(&a, anim_completed);
    lv_anim_set_deleted_cb(&a, anim_deleted);
    /* Only a fade-in needs the new screen transparent from the start; in a fade-out the new screen
       stays opaque underneath the old one. */
    if(!d->draw_prev_over_act) set_opa(new_scr, LV_OPA_TRANSP);
    /* The stored handle is what lv_screen_load_finish and anim_deleted compare against. */
    d->scr_anim = lv_anim_start(&a);
}
