/* Timers in a singly linked list, run in creation order by lv_timer_handler. */
#include "lv_timer_private.h"
#include "lv_mem.h"
#include "../tick/lv_tick.h"

static lv_timer_t * timer_head;
/* Set while lv_timer_handler runs; a call made from inside a timer callback returns 1 at once
   instead of nesting. */
static bool handler_running;
/* run_if_due clears this just before each callback, so afterwards it reports only what that
   callback did. */
static bool list_changed; /* a timer was created or deleted while the handler ran */
static bool timers_enabled = true;

void lv_timer_core_init(void)
{
    /* Only resets the head pointer; timers still in the list are not freed here. */
    timer_head = NULL;
    handler_running = false;
    timers_enabled = true;
}

void lv_timer_core_deinit(void)
{
    while(timer_head) lv_timer_delete(timer_head);
}

lv_timer_t * lv_timer_create(lv_timer_cb_t timer_xcb, uint32_t period, void * user_data)
{
    lv_timer_t * t = lv_malloc_zeroed(sizeof(*t));
    if(t == NULL) return NULL;
    t->period = period;
    t->timer_cb = timer_xcb;
    t->user_data = user_data;
    /* -1 repeats forever; last_run is set to now, so the first run comes one full period after
       creation. */
    t->repeat_count = -1;
    t->last_run = lv_tick_get();

    /* Appending at the tail keeps the handler running timers in creation order. */
    lv_timer_t ** tail = &timer_head;
    while(*tail) tail = &(*tail)->next;
    *tail = t;
    list_changed = true;
    return t;
}

lv_timer_t * lv_timer_create_basic(void)
{
    return lv_timer_create(NULL, 500, NULL);
}

void lv_timer_delete(lv_timer_t * timer)
{
    /* A timer that is not in the list is ignored. */
    for(lv_timer_t ** p = &timer_head; *p; p = &(*p)->next) {
        if(*p == timer) {
            *p = timer->next;
            lv_free(timer);
            list_changed = true;
            return;
        }
    }
}

void lv_timer_pause(lv_timer_t * timer)
{
    timer->paused = true;
}

void lv_timer_resume(lv_timer_t * timer)
{
    timer->paused = false;
}

void lv_timer_set_cb(lv_timer_t * timer, lv_timer_cb_t timer_cb)
{
    timer->timer_cb = timer_cb;
}

void lv_timer_set_period(lv_timer_t * timer, uint32_t period)
{
    timer->period = period;
}

void lv_timer_ready(lv_timer_t * timer)
{
    /* Moves last_run back by period + 1: at tick 1000 with period 200 it becomes 799, so 201 ms
       have elapsed and the timer is due. */
    timer->last_run = lv_tick_get() - timer->period - 1;
}

void lv_timer_set_repeat_count(lv_timer_t * timer, int32_t repeat_count)
{
    timer->repeat_count = repeat_count;
}

void lv_timer_reset(lv_timer_t * timer)
{
    timer->last_run = lv_tick_get();
}

void * lv_timer_get_user_data(lv_timer_t * timer)
{
    return timer->user_data;
}

void lv_timer_set_user_data(lv_timer_t * timer, void * user_data)
{
    timer->user_data = user_data;
}

uint32_t lv_timer_get_period(lv_timer_t * timer)
{
    return timer->period;
}

void lv_timer_enable(bool en)
{
    timers_enabled = en;
}

/* Runs the timer if it is due; returns true when the list changed under it. */
static bool run_if_due(lv_timer_t * t)
{
    if(t->paused || lv_tick_elaps(t->last_run) < t->period) return false;

    /* A count that is already 0 deletes the timer without calling it. A count of 1 is decremented
       before the call, so the timer runs once and is deleted after. */
    if(t->repeat_count == 0) {
        lv_timer_delete(t);
        return true;
    }
    t->last_run = lv_tick_get();
    if(t->repeat_count > 0) t->repeat_count--;
    list_changed = false;
    if(t->timer_cb) t->timer_cb(t);
    /* The handler's next pointer may have been freed as well, so it restarts from the head. */
    if(list_changed) return true; /* t itself may be gone */
    if(t->repeat_count == 0) {
        lv_timer_delete(t);
        return true;
    }
    return false;
}

uint32_t lv_timer_handler(void)
{
    /* Returns 1 without running anything when timers are disabled or the handler is re-entered. */
    if(handler_running || !timers_enabled) return 1;
    handler_running = true;

    /* Restart the walk whenever a callback changed the list; timers that ran
     * already have a fresh last_run and are not due again. */
    bool restart;
    do {
        restart = false;
        for(lv_timer_t * t = timer_head; t; t = t->next) {
            if(run_if_due(t)) {
                restart = true;
                break;
            }
        }
    } while(restart);

    uint32_t next = LV_NO_TIMER_READY;
    for(lv_timer_t * t = timer_head; t; t = t->next) {
        if(t->paused) continue;
        uint32_t elapsed = lv_tick_elaps(t->last_run);
        /* A timer with period 100 and 30 ms elapsed leaves 70; LV_NO_TIMER_READY comes back only
           when every timer is paused or there are none. */
        uint32_t remaining = elapsed >= t->period ? 0 : t->period - elapsed;
        if(remaining < next) next = remaining;
    }
    handler_running = false;
    return next;
}
