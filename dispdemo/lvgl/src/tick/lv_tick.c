/* Millisecond tick: from the platform callback, or counted by lv_tick_inc. */
#include "lv_tick.h"

static volatile uint32_t sys_time;
static lv_tick_get_cb_t tick_get_cb;
static lv_delay_cb_t delay_cb;

void lv_tick_inc(uint32_t tick_period)
{
    sys_time += tick_period;
}

uint32_t lv_tick_get(void)
{
    return tick_get_cb ? tick_get_cb() : sys_time;
}

uint32_t lv_tick_elaps(uint32_t prev_tick)
{
    return lv_tick_get() - prev_tick; /* unsigned arithmetic survives the wrap */
}

void lv_delay_ms(uint32_t ms)
{
    if(delay_cb) {
        delay_cb(ms);
        return;
    }
    uint32_t start = lv_tick_get();
    while(lv_tick_elaps(start) < ms) {
    }
}

void lv_tick_set_cb(lv_tick_get_cb_t cb)
{
    tick_get_cb = cb;
}

void lv_delay_set_cb(lv_delay_cb_t cb)
{
    delay_cb = cb;
}
