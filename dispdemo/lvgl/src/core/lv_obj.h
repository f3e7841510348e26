/* Base objects: the tree of screens and widgets, geometry, flags, events. */
#ifndef LV_OBJ_H
#define LV_OBJ_H

#include "../misc/lv_types.h"
#include "../misc/lv_area.h"
#include "../misc/lv_event.h"

typedef enum {
    LV_OBJ_FLAG_HIDDEN = (1L << 0),
    LV_OBJ_FLAG_CLICKABLE = (1L << 1),
    LV_OBJ_FLAG_CLICK_FOCUSABLE = (1L << 2),
    LV_OBJ_FLAG_CHECKABLE = (1L << 3),
    LV_OBJ_FLAG_SCROLLABLE = (1L << 4),
} lv_obj_flag_t;

typedef uint16_t lv_state_t;
enum {
    LV_STATE_DEFAULT = 0x0000,
    LV_STATE_CHECKED = 0x0001,
    LV_STATE_FOCUSED = 0x0002,
    LV_STATE_FOCUS_KEY = 0x0004,
    LV_STATE_EDITED = 0x0008,
    LV_STATE_HOVERED = 0x0010,
    LV_STATE_PRESSED = 0x0020,
    LV_STATE_SCROLLED = 0x0040,
    LV_STATE_DISABLED = 0x0080,
    LV_STATE_ANY = 0xFFFF,
};

typedef uint32_t lv_part_t;
enum {
    LV_PART_MAIN = 0x000000,
    LV_PART_SCROLLBAR = 0x010000,
    LV_PART_INDICATOR = 0x020000,
    LV_PART_KNOB = 0x030000,
    LV_PART_SELECTED = 0x040000,
    LV_PART_ITEMS = 0x050000,
    LV_PART_CURSOR = 0x060000,
    LV_PART_ANY = 0x0F0000,
};

/* A part ORed with a state, e.g. LV_PART_MAIN | LV_STATE_DEFAULT. */
typedef uint32_t lv_style_selector_t;

/* Create a plain object on parent; NULL creates a new screen. */
lv_obj_t * lv_obj_create(lv_obj_t * parent);
void lv_obj_delete(lv_obj_t * obj);
/* Delete all children. */
void lv_obj_clean(lv_obj_t * obj);

void lv_obj_set_pos(lv_obj_t * obj, int32_t x, int32_t y);
void lv_obj_set_x(lv_obj_t * obj, int32_t x);
void lv_obj_set_y(lv_obj_t * obj, int32_t y);
/* Width/height in px or LV_SIZE_CONTENT. */
void lv_obj_set_size(lv_obj_t * obj, int32_t w, int32_t h);
void lv_obj_set_width(lv_obj_t * obj, int32_t w);
void lv_obj_set_height(lv_obj_t * obj, int32_t h);
int32_t lv_obj_get_x(const lv_obj_t * obj);
int32_t lv_obj_get_y(const lv_obj_t * obj);
int32_t lv_obj_get_width(const lv_obj_t * obj);
int32_t lv_obj_get_height(const lv_obj_t * obj);
/* Absolute screen area of the object. */
void lv_obj_get_coords(const lv_obj_t * obj, lv_area_t * coords);
/* Recompute the absolute area (done automatically by the setters). */
void lv_obj_update_layout(const lv_obj_t * obj);

lv_obj_t * lv_obj_get_parent(const lv_obj_t * obj);
lv_obj_t * lv_obj_get_screen(const lv_obj_t * obj);
lv_display_t * lv_obj_get_display(const lv_obj_t * obj);
void lv_obj_set_parent(lv_obj_t * obj, lv_obj_t * parent);
uint32_t lv_obj_get_child_count(const lv_obj_t * obj);
/* Child by index; negative counts from the end. */
lv_obj_t * lv_obj_get_child(const lv_obj_t * obj, int32_t idx);

void lv_obj_add_flag(lv_obj_t * obj, lv_obj_flag_t f);
void lv_obj_remove_flag(lv_obj_t * obj, lv_obj_flag_t f);
bool lv_obj_has_flag(const lv_obj_t * obj, lv_obj_flag_t f);
void lv_obj_add_state(lv_obj_t * obj, lv_state_t state);
void lv_obj_remove_state(lv_obj_t * obj, lv_state_t state);
lv_state_t lv_obj_get_state(const lv_obj_t * obj);

/* Mark the object's area for redrawing. */
void lv_obj_invalidate(const lv_obj_t * obj);
void lv_obj_invalidate_area(const lv_obj_t * obj, const lv_area_t * area);
/* True when the object is visible on its display right now. */
bool lv_obj_is_visible(const lv_obj_t * obj);

void lv_obj_add_event_cb(lv_obj_t * obj, lv_event_cb_t event_cb, lv_event_code_t filter,
                         void * user_data);
lv_result_t lv_obj_send_event(lv_obj_t * obj, lv_event_code_t event_code, void * param);

void lv_obj_set_user_data(lv_obj_t * obj, void * user_data);
void * lv_obj_get_user_data(lv_obj_t * obj);

bool lv_obj_is_valid(const lv_obj_t * obj);

#endif
