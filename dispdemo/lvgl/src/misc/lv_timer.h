/* Periodic timers run by lv_timer_handler. */
#ifndef LV_TIMER_H
#define LV_TIMER_H

#include "lv_types.h"

#define LV_NO_TIMER_READY 0xFFFFFFFF

typedef void (*lv_timer_cb_t)(lv_timer_t * timer);

lv_timer_t * lv_timer_create(lv_timer_cb_t timer_xcb, uint32_t period, void * user_data);
lv_timer_t * lv_timer_create_basic(void);
void lv_timer_delete(lv_timer_t * timer);
void lv_timer_pause(lv_timer_t * timer);
void lv_timer_resume(lv_timer_t * timer);
void lv_timer_set_cb(lv_timer_t * timer, lv_timer_cb_t timer_cb);
void lv_timer_set_period(lv_timer_t * timer, uint32_t period);
/* Run the timer at the next call of lv_timer_handler. */
void lv_timer_ready(lv_timer_t * timer);
/* -1: forever; n: run n more times, then delete. */
void lv_timer_set_repeat_count(lv_timer_t * timer, int32_t repeat_count);
void lv_timer_reset(lv_timer_t * timer);
void * lv_timer_get_user_data(lv_timer_t * timer);
void lv_timer_set_user_data(lv_timer_t * timer, void * user_data);
uint32_t lv_timer_get_period(lv_timer_t * timer);

/* Run every due timer; returns the ms until the next one is due. */
uint32_t lv_timer_handler(void);

void lv_timer_enable(bool en);

#endif
