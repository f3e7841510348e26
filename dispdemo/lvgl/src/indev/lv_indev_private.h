/* Internals of input devices. */
#ifndef LV_INDEV_PRIVATE_H
#define LV_INDEV_PRIVATE_H

#include "lv_indev.h"

struct _lv_indev_t {
    lv_indev_type_t type;
    lv_indev_read_cb_t read_cb;
    lv_indev_mode_t mode;
    lv_display_t * disp;
    lv_group_t * group;
    lv_obj_t * cursor;
    lv_timer_t * read_timer;
    void * driver_data;
    bool owns_driver_data;     /* free driver_data with the device */
    void * user_data;
    lv_point_t point;          /* last pointer position */
    lv_indev_state_t state;    /* last state */
    uint32_t key;              /* last key */
    lv_obj_t * pressed_obj;    /* object under the pointer when pressed */
    struct _lv_indev_t * next;
};

void lv_indev_core_deinit(void);
/* Forget references to an object or display about to be deleted. */
void lv_indev_notify_obj_deleted(lv_obj_t * obj);
void lv_indev_notify_display_deleted(lv_display_t * disp);

#endif
