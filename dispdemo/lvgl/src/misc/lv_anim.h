/* Animations: a value moved from start to end over time along a path. */
#ifndef LV_ANIM_H
#define LV_ANIM_H

#include "lv_types.h"

#define LV_ANIM_REPEAT_INFINITE 0xFFFFFFFF
#define LV_ANIM_PLAYTIME_INFINITE 0xFFFFFFFF

typedef enum {
    LV_ANIM_OFF,
    LV_ANIM_ON,
} lv_anim_enable_t;

/* Returns the current value for the animation's elapsed time. */
typedef int32_t (*lv_anim_path_cb_t)(const lv_anim_t * a);
typedef void (*lv_anim_exec_xcb_t)(void * var, int32_t value);
typedef void (*lv_anim_custom_exec_cb_t)(lv_anim_t * a, int32_t value);
typedef void (*lv_anim_completed_cb_t)(lv_anim_t * a);
typedef void (*lv_anim_start_cb_t)(lv_anim_t * a);
typedef void (*lv_anim_deleted_cb_t)(lv_anim_t * a);

struct _lv_anim_t {
    void * var;
    lv_anim_exec_xcb_t exec_cb;
    lv_anim_custom_exec_cb_t custom_exec_cb;
    lv_anim_start_cb_t start_cb;
    lv_anim_completed_cb_t completed_cb;
    lv_anim_deleted_cb_t deleted_cb;
    lv_anim_path_cb_t path_cb;
    void * user_data;
    int32_t start_value;
    int32_t current_value;
    int32_t end_value;
    int32_t duration;      /* ms of one run */
    int32_t act_time;      /* ms elapsed; negative while delayed */
    uint32_t reverse_delay;
    uint32_t reverse_duration;
    uint32_t repeat_delay;
    uint32_t repeat_cnt;
    uint32_t last_timer_run;
    bool reverse_now;
    bool start_cb_called;
    bool early_apply;
    bool run_round;
};

void lv_anim_init(lv_anim_t * a);
void lv_anim_set_var(lv_anim_t * a, void * var);
void lv_anim_set_exec_cb(lv_anim_t * a, lv_anim_exec_xcb_t exec_cb);
void lv_anim_set_custom_exec_cb(lv_anim_t * a, lv_anim_custom_exec_cb_t exec_cb);
void lv_anim_set_duration(lv_anim_t * a, uint32_t duration);
void lv_anim_set_delay(lv_anim_t * a, uint32_t delay);
void lv_anim_set_values(lv_anim_t * a, int32_t start, int32_t end);
void lv_anim_set_path_cb(lv_anim_t * a, lv_anim_path_cb_t path_cb);
void lv_anim_set_start_cb(lv_anim_t * a, lv_anim_start_cb_t start_cb);
void lv_anim_set_completed_cb(lv_anim_t * a, lv_anim_completed_cb_t completed_cb);
void lv_anim_set_deleted_cb(lv_anim_t * a, lv_anim_deleted_cb_t deleted_cb);
void lv_anim_set_reverse_duration(lv_anim_t * a, uint32_t duration);
void lv_anim_set_reverse_delay(lv_anim_t * a, uint32_t delay);
void lv_anim_set_repeat_count(lv_anim_t * a, uint32_t cnt);
void lv_anim_set_repeat_delay(lv_anim_t * a, uint32_t delay);
/* Apply the start value at once instead of after the delay. */
void lv_anim_set_early_apply(lv_anim_t * a, bool en);
void lv_anim_set_user_data(lv_anim_t * a, void * user_data);
void * lv_anim_get_user_data(const lv_anim_t * a);

/* Copy a to the running list; returns the running copy. */
lv_anim_t * lv_anim_start(const lv_anim_t * a);
/* Delete running animations of var and exec_cb (NULL matches any); true if one was. */
bool lv_anim_delete(void * var, lv_anim_exec_xcb_t exec_cb);
void lv_anim_delete_all(void);
lv_anim_t * lv_anim_get(void * var, lv_anim_exec_xcb_t exec_cb);
uint16_t lv_anim_count_running(void);
/* The timer that steps all animations. */
lv_timer_t * lv_anim_get_timer(void);
uint32_t lv_anim_get_playtime(const lv_anim_t * a);
uint32_t lv_anim_speed_to_time(uint32_t speed, int32_t start, int32_t end);

int32_t lv_anim_path_linear(const lv_anim_t * a);
int32_t lv_anim_path_ease_in(const lv_anim_t * a);
int32_t lv_anim_path_ease_out(const lv_anim_t * a);
int32_t lv_anim_path_ease_in_out(const lv_anim_t * a);
int32_t lv_anim_path_overshoot(const lv_anim_t * a);
int32_t lv_anim_path_bounce(const lv_anim_t * a);
int32_t lv_anim_path_step(const lv_anim_t * a);

#endif
