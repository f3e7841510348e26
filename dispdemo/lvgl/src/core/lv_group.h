/* Groups of objects that receive keyboard and encoder input. */
#ifndef LV_GROUP_H
#define LV_GROUP_H

#include "../misc/lv_types.h"

/* Control keys sent by keypads and encoders. */
typedef enum {
    LV_KEY_UP = 17,
    LV_KEY_DOWN = 18,
    LV_KEY_RIGHT = 19,
    LV_KEY_LEFT = 20,
    LV_KEY_ESC = 27,
    LV_KEY_DEL = 127,
    LV_KEY_BACKSPACE = 8,
    LV_KEY_ENTER = 10,
    LV_KEY_NEXT = 9,
    LV_KEY_PREV = 11,
    LV_KEY_HOME = 2,
    LV_KEY_END = 3,
} lv_key_t;

lv_group_t * lv_group_create(void);
void lv_group_delete(lv_group_t * group);
void lv_group_set_default(lv_group_t * group);
lv_group_t * lv_group_get_default(void);
void lv_group_add_obj(lv_group_t * group, lv_obj_t * obj);
void lv_group_remove_obj(lv_obj_t * obj);
void lv_group_focus_obj(lv_obj_t * obj);
lv_obj_t * lv_group_get_focused(const lv_group_t * group);
void lv_group_focus_next(lv_group_t * group);
void lv_group_focus_prev(lv_group_t * group);
/* Send a key to the focused object as LV_EVENT_KEY. */
lv_result_t lv_group_send_data(lv_group_t * group, uint32_t c);
uint32_t lv_group_get_obj_count(lv_group_t * group);

#endif
