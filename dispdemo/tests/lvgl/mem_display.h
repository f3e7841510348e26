/* An in-memory RGB565 display in direct mode for pixel tests, with a fake
 * tick the test moves by hand. */
#ifndef LVGL_TEST_MEM_DISPLAY_H
#define LVGL_TEST_MEM_DISPLAY_H

#include "lvgl.h"

#define MAX_FLUSHES 64

typedef struct {
    lv_display_t * disp;
    uint16_t * buf;
    int32_t w;
    int32_t h;
    lv_area_t flushed[MAX_FLUSHES];
    bool flushed_last[MAX_FLUSHES];
    int flush_cnt;
} mem_display_t;

extern mem_display_t md;
extern uint32_t fake_tick;

/* lv_init, the fake tick and a w x h display with a full-screen buffer. */
void mem_display_open(int32_t w, int32_t h);
void mem_display_close(void);
/* Forget the recorded flushes. */
void mem_display_reset_flushes(void);
/* Move the tick by ms and run the timers. */
void advance(uint32_t ms);
uint16_t px(int32_t x, int32_t y);
uint16_t rgb565(uint32_t hex);

/* 5- and 6-bit channels of an RGB565 pixel. */
static inline int ch_r(uint16_t p) { return p >> 11; }
static inline int ch_g(uint16_t p) { return (p >> 5) & 0x3F; }
static inline int ch_b(uint16_t p) { return p & 0x1F; }

#endif
