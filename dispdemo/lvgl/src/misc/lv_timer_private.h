/* Internals of the timer module shared with lv_init. */
#ifndef LV_TIMER_PRIVATE_H
#define LV_TIMER_PRIVATE_H

#include "lv_timer.h"

struct _lv_timer_t {
    uint32_t period;
    uint32_t last_run;
    lv_timer_cb_t timer_cb;
    void * user_data;
    int32_t repeat_count; /* -1: forever */
    bool paused;
    struct _lv_timer_t * next;
};

void lv_timer_core_init(void);
/* Delete every timer. */
void lv_timer_core_deinit(void);

#endif
