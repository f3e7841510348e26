/* Input devices, read by a timer each refresh period.
 *
 * Pointer: moves its cursor, sends PRESSED / RELEASED / CLICKED to the
 * top-most clickable object under it. Keypad: each key press goes to the
 * focused object of its group as LV_EVENT_KEY. Encoder: turning moves the
 * focus in its group, pressing sends LV_KEY_ENTER. */
#include "lv_indev_private.h"
#include "../../lv_conf.h"
#include "../core/lv_group.h"
#include "../core/lv_obj_private.h"
#include "../display/lv_display_private.h"
#include "../misc/lv_mem.h"

/* Devices are kept in creation order: lv_indev_create appends at the tail and lv_indev_delete
   unlinks, so lv_indev_get_next walks them oldest first. */
static lv_indev_t * indev_head;
/* Set only while lv_indev_read runs for a device and NULL otherwise; deleting that device clears
   it, which also ends its read loop. */
static lv_indev_t * indev_active;

static void read_timer_cb(lv_timer_t * t)
{
    /* The timer's user data is the device it was created for in lv_indev_create. */
    lv_indev_read(lv_timer_get_user_data(t));
}

lv_indev_t * lv_indev_create(void)
{
    /* Zeroed memory leaves the type NONE, read_cb NULL and the state RELEASED until the caller
       sets them. */
    lv_indev_t * indev = lv_malloc_zeroed(sizeof(*indev));
    if(indev == NULL) return NULL;
    indev->disp = lv_display_get_default();
    indev->mode = LV_INDEV_MODE_TIMER;
    indev->read_timer = lv_timer_create(read_timer_cb, LV_DEF_REFR_PERIOD, indev);
    /* A device without its read timer is not created at all, so nothing is linked into the list. */
    if(indev->read_timer == NULL) {
        lv_free(indev);
        return NULL;
    }
    lv_indev_t ** tail = &indev_head;
    while(*tail) tail = &(*tail)->next;
    *tail = indev;
    return indev;
}

void lv_indev_delete(lv_indev_t * indev)
{
    /* Walking by pointer-to-link lets the head and inner nodes be unlinked the same way. */
    for(lv_indev_t ** p = &indev_head; *p; p = &(*p)->next) {
        if(*p == indev) {
            *p = indev->next;
            break;
        }
    }
    if(indev->read_timer) lv_timer_delete(indev->read_timer);
    if(indev_active == indev) indev_active = NULL;
    /* driver_data is freed here only when the device was marked as its owner. */
    if(indev->owns_driver_data) lv_free(indev->driver_data);
    lv_free(indev);
}

/* Deleting the head over and over empties the list, because each lv_indev_delete unlinks the node
   it frees. */
void lv_indev_core_deinit(void)
{
    while(indev_head) lv_indev_delete(indev_head);
}

void lv_indev_notify_obj_deleted(lv_obj_t * obj)
{
    /* Clearing these stops a later pointer read from moving, or sending events to, a freed object;
       process_pointer checks pressed_obj again after RELEASED for this reason. */
    for(lv_indev_t * i = indev_head; i; i = i->next) {
        if(i->cursor == obj) i->cursor = NULL;
        if(i->pressed_obj == obj) i->pressed_obj = NULL;
    }
}

void lv_indev_notify_display_deleted(lv_display_t * disp)
{
    for(lv_indev_t * i = indev_head; i; i = i->next) {
        /* With disp NULL, process_pointer still records point and state but looks for no target,
           and lv_indev_read triggers no display activity. */
        if(i->disp == disp) i->disp = NULL;
    }
}

/* NULL starts at the first device, so a loop from NULL until NULL visits every device. */
lv_indev_t * lv_indev_get_next(lv_indev_t * indev) { return indev ? indev->next : indev_head; }
void lv_indev_set_type(lv_indev_t * indev, lv_indev_type_t t) { indev->type = t; }
lv_indev_type_t lv_indev_get_type(const lv_indev_t * indev) { return indev->type; }
void lv_indev_set_read_cb(lv_indev_t * indev, lv_indev_read_cb_t read_cb) { indev->read_cb = read_cb; }
void lv_indev_set_display(lv_indev_t * indev, lv_display_t * disp) { indev->disp = disp; }
lv_display_t * lv_indev_get_display(const lv_indev_t * indev) { return indev->disp; }
void lv_indev_set_group(lv_indev_t * indev, lv_group_t * group) { indev->group = group; }
lv_group_t * lv_indev_get_group(const lv_indev_t * indev) { return indev->group; }
void lv_indev_set_driver_data(lv_indev_t * indev, void * d) { indev->driver_data = d; }
void * lv_indev_get_driver_data(const lv_indev_t * indev) { return indev->driver_data; }
void lv_indev_set_user_data(lv_indev_t * indev, void * d) { indev->user_data = d; }
void * lv_indev_get_user_data(const lv_indev_t * indev) { return indev->user_data; }
lv_timer_t * lv_indev_get_read_timer(lv_indev_t * indev) { return indev->read_timer; }
void lv_indev_get_point(const lv_indev_t * indev, lv_point_t * point) { *point = indev->point; }
uint32_t lv_indev_get_key(const lv_indev_t * indev) { return indev->key; }
lv_indev_state_t lv_indev_get_state(const lv_indev_t * indev) { return indev->state; }
lv_indev_t * lv_indev_active(void) { return indev_active; }

void lv_indev_set_mode(lv_indev_t * indev, lv_indev_mode_t mode)
{
    indev->mode = mode;
    /* Any mode other than TIMER pauses the timer, so the device is read only when lv_indev_read is
       called directly. */
    if(mode == LV_INDEV_MODE_TIMER) lv_timer_resume(indev->read_timer);
    else lv_timer_pause(indev->read_timer);
}

void lv_indev_set_cursor(lv_indev_t * indev, lv_obj_t * cur_obj)
{
    /* Only pointers have a position to follow; other types and a NULL object leave the cursor
       unchanged. */
    if(indev->type != LV_INDEV_TYPE_POINTER || cur_obj == NULL) return;
    indev->cursor = cur_obj;
    lv_obj_t * sys = lv_display_get_layer_sys(indev->disp);
    if(sys) lv_obj_set_parent(cur_obj, sys);
    /* hit_test returns only clickable objects, so the cursor is never picked as the press target. */
    lv_obj_remove_flag(cur_obj, LV_OBJ_FLAG_CLICKABLE);
    lv_obj_set_pos(cur_obj, indev->point.x, indev->point.y);
}

/* Top-most clickable object under point in the tree of obj. */
static lv_obj_t * hit_test(lv_obj_t * obj, const lv_point_t * p)
{
    /* A hidden object hides its whole subtree, and a child is reached only where the point is also
       inside every ancestor's coords. */
    if(obj == NULL || (obj->flags & LV_OBJ_FLAG_HIDDEN) || !lv_area_is_point_on(&obj->coords, p, 0)) return NULL;
    /* Children are tried last to first, so of two overlapping siblings the later one wins; a
       non-clickable object with no hit child gives NULL, letting the search go on to earlier
       siblings. */
    for(int32_t i = (int32_t)obj->child_cnt - 1; i >= 0; i--) {
        lv_obj_t * hit = hit_test(obj->children[i], p);
        if(hit) return hit;
    }
    return (obj->flags & LV_OBJ_FLAG_CLICKABLE) ? obj : NULL;
}

static void process_pointer(lv_indev_t * indev, const lv_indev_data_t * data)
{
    if(indev->cursor && (data->point.x != indev->point.x || data->point.y != indev->point.y)) {
        lv_obj_set_pos(indev->cursor, data->point.x, data->point.y);
    }
    indev->point = data->point;
    /* Only a change of state sends events; a pointer that moves while held sends none. */
    if(data->state == indev->state) return;
    indev->state = data->state;
    /* The new state is already stored, so the edge is used up even when no display is attached. */
    if(indev->disp == NULL) return;

    if(data->state == LV_INDEV_STATE_PRESSED) {
        lv_display_t * d = indev->disp;
        /* The top layer is searched before the active screen, so objects on it take presses ahead
           of the screen. */
        lv_obj_t * hit = hit_test(d->top_layer, &data->point);
        if(hit == NULL) hit = hit_test(d->act_scr, &data->point);
        indev->pressed_obj = hit;
        if(hit) lv_obj_send_event(hit, LV_EVENT_PRESSED, NULL);
    }
    else if(indev->pressed_obj) {
        lv_obj_t * obj = indev->pressed_obj;
        lv_obj_send_event(obj, LV_EVENT_RELEASED, NULL);
        /* The RELEASED handler may delete the object, which NULLs pressed_obj; CLICKED needs the
           object alive and the release point still inside its coords, so sliding off before
           lifting gives no click. */
        if(indev->pressed_obj && lv_area_is_point_on(&obj->coords, &data->point, 0)) {
            lv_obj_send_event(obj, LV_EVENT_CLICKED, NULL);
        }
        indev->pressed_obj = NULL;
    }
}

static void process_keypad(lv_indev_t * indev, const lv_indev_data_t * data)
{
    /* Only the released-to-pressed edge counts: holding a key sends it once and releasing sends
       nothing. */
    bool pressed_now = data->state == LV_INDEV_STATE_PRESSED && indev->state != LV_INDEV_STATE_PRESSED;
    indev->state = data->state;
    indev->key = data->key;
    if(pressed_now && indev->group) lv_group_send_data(indev->group, data->key);
}

static void process_encoder(lv_indev_t * indev, const lv_indev_data_t * data)
{
    if(indev->group) {
        /* Each step of enc_diff moves focus once: +3 calls focus_next three times, -2 calls
           focus_prev twice. Turning is handled on every read, pressed or not. */
        for(int16_t i = 0; i < data->enc_diff; i++) lv_group_focus_next(indev->group);
        for(int16_t i = 0; i > data->enc_diff; i--) lv_group_focus_prev(indev->group);
    }
    bool pressed_now = data->state == LV_INDEV_STATE_PRESSED && indev->state != LV_INDEV_STATE_PRESSED;
    indev->state = data->state;
    /* A press edge acts as ENTER for the focused object. */
    if(pressed_now && indev->group) lv_group_send_data(indev->group, LV_KEY_ENTER);
}

void lv_indev_read(lv_indev_t * indev)
{
    /* A device without a read callback is skipped entirely. */
    if(indev->read_cb == NULL) return;
    indev_active = indev;
    lv_indev_data_t data;
    /* The loop repeats while the callback sets continue_reading, draining buffered input in one
       call; it also stops once indev_active no longer points to this device. */
    do {
        /* Each pass starts from the last point and state, so a callback that fills only what
           changed reports the rest as unchanged. */
        lv_memzero(&data, sizeof(data));
        data.point = indev->point;
        data.state = indev->state;
        indev->read_cb(indev, &data);
        switch(indev->type) {
            case LV_INDEV_TYPE_POINTER: process_pointer(indev, &data); break;
            case LV_INDEV_TYPE_KEYPAD: process_keypad(indev, &data); break;
            case LV_INDEV_TYPE_ENCODER: process_encoder(indev, &data); break;
            default: break;
        }
        /* Activity is triggered on every read that reports pressed, not only on the press edge. */
        if(data.state == LV_INDEV_STATE_PRESSED && indev->disp) lv_display_trigger_activity(indev->disp);
    } while(data.continue_reading && indev_active == indev);
    indev_active = NULL;
}
