/*
 * Gives the pixel tests a display whose frame buffer they can read back. mem_display_open installs
 * the fake tick before lv_init and hands LVGL one full-screen RGB565 buffer in direct mode.
 * flush_cb records each flushed area and its last-flag in md, advance moves fake_tick and runs the
 * timers, and px reads a pixel from the buffer. Each open is paired with mem_display_close, which
 * calls lv_deinit before freeing the buffer LVGL draws into.
 */
#include "mem_display.h"

#include <stdlib.h>

mem_display_t md;
uint32_t fake_tick;

static uint32_t get_tick(void)
{
    return fake_tick;
}

static void flush_cb(lv_display_t * disp, const lv_area_t * area, uint8_t * px_map)
{
    (void)px_map;
    /* Flushes past MAX_FLUSHES go unrecorded but are still acknowledged below, so LVGL can go on. */
    if(md.flush_cnt < MAX_FLUSHES) {
        md.flushed[md.flush_cnt] = *area;
        md.flushed_last[md.flush_cnt] = lv_display_flush_is_last(disp);
        md.flush_cnt++;
    }
    lv_display_flush_ready(disp);
}

void mem_display_open(int32_t w, int32_t h)
{
    fake_tick = 1000;
    lv_tick_set_cb(get_tick);
    lv_init();
    md.w = w;
    md.h = h;
    md.buf = calloc((size_t)w * (size_t)h, 2);
    md.disp = lv_display_create(w, h);
    lv_display_set_color_format(md.disp, LV_COLOR_FORMAT_RGB565);
    /* Size in bytes at 2 per pixel, the same as the calloc above: 200x120 gives 48000. */
    lv_display_set_buffers(md.disp, md.buf, NULL, (uint32_t)(w * h * 2), LV_DISPLAY_RENDER_MODE_DIRECT);
    lv_display_set_flush_cb(md.disp, flush_cb);
    mem_display_reset_flushes();
}

void mem_display_close(void)
{
    lv_deinit();
    free(md.buf);
    md.buf = NULL;
}

void mem_display_reset_flushes(void)
{
    md.flush_cnt = 0;
}

void advance(uint32_t ms)
{
    /* Step in small increments so that every timer gets its turns. */
    while(ms) {
        /* E.g. advance(12) runs the handler at +5, +10 and +12 ms. */
        uint32_t step = ms < 5 ? ms : 5;
        fake_tick += step;
        ms -= step;
        lv_timer_handler();
    }
}

uint16_t px(int32_t x, int32_t y)
{
    return md.buf[(size_t)y * (size_t)md.w + (size_t)x];
}

uint16_t rgb565(uint32_t hex)
{
    return lv_color_to_u16(lv_color_hex(hex));
}
