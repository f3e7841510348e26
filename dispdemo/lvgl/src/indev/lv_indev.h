/* Input devices: pointer, keypad, encoder; read periodically by a timer. */
#ifndef LV_INDEV_H
#define LV_INDEV_H

#include "../misc/lv_types.h"
#include "../misc/lv_area.h"
#include "../misc/lv_timer.h"

typedef enum {
    LV_INDEV_TYPE_NONE,
    LV_INDEV_TYPE_POINTER,
    LV_INDEV_TYPE_KEYPAD,
    LV_INDEV_TYPE_BUTTON,
    LV_INDEV_TYPE_ENCODER,
} lv_indev_type_t;

typedef enum {
    LV_INDEV_STATE_RELEASED = 0,
    LV_INDEV_STATE_PRESSED,
} lv_indev_state_t;

typedef enum {
    LV_INDEV_MODE_NONE = 0,
    LV_INDEV_MODE_TIMER,
    LV_INDEV_MODE_EVENT,
} lv_indev_mode_t;

typedef struct {
    lv_point_t point;        /* pointer position */
    uint32_t key;            /* keypad key */
    uint32_t btn_id;
    int16_t enc_diff;        /* encoder steps since the last read */
    lv_indev_state_t state;
    bool continue_reading;   /* more data waits: read again at once */
} lv_indev_data_t;

typedef void (*lv_indev_read_cb_t)(lv_indev_t * indev, lv_indev_data_t * data);

lv_indev_t * lv_indev_create(void);
void lv_indev_delete(lv_indev_t * indev);
lv_indev_t * lv_indev_get_next(lv_indev_t * indev);
void lv_indev_set_type(lv_indev_t * indev, lv_indev_type_t indev_type);
lv_indev_type_t lv_indev_get_type(const lv_indev_t * indev);
void lv_indev_set_read_cb(lv_indev_t * indev, lv_indev_read_cb_t read_cb);
void lv_indev_set_display(lv_indev_t * indev, lv_display_t * disp);
lv_display_t * lv_indev_get_display(const lv_indev_t * indev);
void lv_indev_set_group(lv_indev_t * indev, lv_group_t * group);
lv_group_t * lv_indev_get_group(const lv_indev_t * indev);
/* An object that follows the pointer; it is moved to the display's system layer. */
void lv_indev_set_cursor(lv_indev_t * indev, lv_obj_t * cur_obj);
void lv_indev_set_driver_data(lv_indev_t * indev, void * driver_data);
void * lv_indev_get_driver_data(const lv_indev_t * indev);
void lv_indev_set_user_data(lv_indev_t * indev, void * user_data);
void * lv_indev_get_user_data(const lv_indev_t * indev);
void lv_indev_set_mode(lv_indev_t * indev, lv_indev_mode_t mode);
lv_timer_t * lv_indev_get_read_timer(lv_indev_t * indev);
/* Read the device now and process what it reports. */
void lv_indev_read(lv_indev_t * indev);
void lv_indev_get_point(const lv_indev_t * indev, lv_point_t * point);
uint32_t lv_indev_get_key(const lv_indev_t * indev);
lv_indev_state_t lv_indev_get_state(const lv_indev_t * indev);
/* The input device whose event is being processed, or NULL. */
lv_indev_t * lv_indev_active(void);

#endif
