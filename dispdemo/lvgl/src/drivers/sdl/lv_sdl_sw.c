/**
 * @file lv_sdl_sw.c
 * Software-render backend of the SDL window driver.
 *
 * The window driver calls the operations of lv_sdl_backend_ops for each
 * display: init_display once the SDL window exists, resize_display on every
 * resolution change, deinit_display when the display is deleted, redraw on
 * expose and take-focus events and get_renderer on request.
 *
 * LVGL renders in direct mode into one full-screen RGB565 buffer and flushes
 * only the changed areas; the whole buffer is uploaded to the texture and
 * presented once, on the last flush of a frame.
 */
#include "lv_sdl_sw.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "../../../lvgl.h"
#include "lv_sdl_backend.h"

#define FRAME_BUFFER_ALIGN 8

static lv_result_t init_display(lv_display_t *disp);
static lv_result_t resize_display(lv_display_t *disp);
static void deinit_display(lv_display_t *disp);
static lv_result_t window_update(lv_display_t *disp);
static SDL_Renderer *get_renderer(lv_display_t *disp);
static void flush_cb(lv_display_t *disp, const lv_area_t *area, uint8_t *px_map);

const lv_sdl_backend_ops_t lv_sdl_backend_ops = {
    .init_display = init_display,
    .resize_display = resize_display,
    .deinit_display = deinit_display,
    .redraw = window_update,
    .get_renderer = get_renderer,
};

static lv_sdl_sw_display_data_t *display_data(lv_display_t *disp)
{
    return lv_sdl_backend_get_display_data(disp);
}

/* Bytes of one row for the display's current width and colour format; the
 * 1-bit indexed format is laid out as ARGB8888. */
static uint32_t display_stride(lv_display_t *disp)
{
    lv_color_format_t cf = lv_display_get_color_format(disp);

    if (cf == LV_COLOR_FORMAT_I1) {
        cf = LV_COLOR_FORMAT_ARGB8888;
    }
    return lv_draw_buf_width_to_stride(lv_display_get_horizontal_resolution(disp), cf);
}

static uint8_t *alloc_frame_buffer(size_t size)
{
    size_t rounded = (size + FRAME_BUFFER_ALIGN - 1) & ~(size_t)(FRAME_BUFFER_ALIGN - 1);

    return aligned_alloc(FRAME_BUFFER_ALIGN, rounded);
}

static void free_buffer(uint8_t **buf)
{
    free(*buf);
    *buf = NULL;
}

/* Releases the SDL objects and buffers of a display's data. */
static void release_display_data(lv_sdl_sw_display_data_t *ddata)
{
    if (ddata->texture != NULL) {
        SDL_DestroyTexture(ddata->texture);
        ddata->texture = NULL;
    }
    if (ddata->renderer != NULL) {
        SDL_DestroyRenderer(ddata->renderer);
        ddata->renderer = NULL;
    }
    free_buffer(&ddata->fb1);
    free_buffer(&ddata->fb2);
    free_buffer(&ddata->buf1);
    free_buffer(&ddata->buf2);
    free_buffer(&ddata->rotated_buf);
    ddata->rotated_buf_size = 0;
    ddata->fb_act = NULL;
}

static SDL_Renderer *create_renderer(SDL_Window *window)
{
    SDL_Renderer *renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);

    if (renderer == NULL) {
        printf("加速渲染器创建失败: %s\n尝试回退到软件渲染...\n", SDL_GetError());
        /* Make the notice visible even when the process is ended later
         * without an orderly exit. */
        fflush(stdout);
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    return renderer;
}

static lv_result_t init_display(lv_display_t *disp)
{
    SDL_LogSetAllPriority(SDL_LOG_PRIORITY_VERBOSE);

    lv_sdl_sw_display_data_t *ddata = lv_malloc_zeroed(sizeof(*ddata));
    if (ddata == NULL) {
        LV_LOG_WARN("No memory for display data");
        return LV_RESULT_INVALID;
    }

    ddata->renderer = create_renderer(lv_sdl_window_get_window(disp));
    if (ddata->renderer == NULL) {
        LV_LOG_ERROR("Failed to create SDL renderer '%s'", SDL_GetError());
        lv_free(ddata);
        return LV_RESULT_INVALID;
    }

    lv_sdl_backend_set_display_data(disp, ddata);

    if (resize_display(disp) != LV_RESULT_OK) {
        lv_sdl_backend_set_display_data(disp, NULL);
        release_display_data(ddata);
        lv_free(ddata);
        return LV_RESULT_INVALID;
    }

    /* White in RGB565 until LVGL draws the first frame. */
    uint32_t fb_size = display_stride(disp) * (uint32_t)lv_display_get_vertical_resolution(disp);
    memset(ddata->fb1, 0xff, fb_size);
    if (ddata->fb2 != NULL) {
        memset(ddata->fb2, 0xff, fb_size);
    }

    lv_display_set_flush_cb(disp, flush_cb);
    lv_display_set_buffers(disp, ddata->fb1, ddata->fb2, fb_size, LV_DISPLAY_RENDER_MODE_DIRECT);
    return LV_RESULT_OK;
}

/* True when the buffer and the texture already fit the display's size. */
static bool buffers_fit_display(lv_sdl_sw_display_data_t *ddata, int32_t hor_res, int32_t ver_res)
{
    int w;
    int h;

    if (ddata->fb1 == NULL || ddata->texture == NULL) {
        return false;
    }
    if (SDL_QueryTexture(ddata->texture, NULL, NULL, &w, &h) != 0) {
        return false;
    }
    return w == hor_res && h == ver_res;
}

/* After a failed resize the display goes back to the size of the buffer and
 * texture it still has; SDL scales that picture to the window. Without that
 * LVGL would draw a larger frame than the buffer holds. */
static void keep_previous_size(lv_display_t *disp, lv_sdl_sw_display_data_t *ddata)
{
    int w;
    int h;

    if (ddata->texture == NULL || SDL_QueryTexture(ddata->texture, NULL, NULL, &w, &h) != 0) {
        return;
    }
    lv_display_set_resolution(disp, w, h);
}

static lv_result_t resize_display(lv_display_t *disp)
{
    lv_sdl_sw_display_data_t *ddata = display_data(disp);
    int32_t hor_res = lv_display_get_horizontal_resolution(disp);
    int32_t ver_res = lv_display_get_vertical_resolution(disp);

    if (ddata == NULL) {
        return LV_RESULT_INVALID;
    }
    if (buffers_fit_display(ddata, hor_res, ver_res)) {
        return LV_RESULT_OK;
    }

    /* LVGL takes the buffer size as 32 bits: a larger frame is refused like
     * one that does not fit in memory. */
    uint64_t fb_size64 = (uint64_t)display_stride(disp) * (uint64_t)ver_res;
    uint32_t fb_size = (uint32_t)fb_size64;
    uint8_t *old_fb = ddata->fb1;

    /* The new buffer and texture are made before the old ones go, so that a
     * failure leaves the display with a working pair. */
    ddata->fb1 = fb_size64 <= UINT32_MAX ? alloc_frame_buffer(fb_size) : NULL;
    LV_ASSERT_MALLOC(ddata->fb1);
    if (ddata->fb1 == NULL) {
        ddata->fb1 = old_fb;
        keep_previous_size(disp, ddata);
        return LV_RESULT_INVALID;
    }

    SDL_Texture *texture = SDL_CreateTexture(ddata->renderer, SDL_PIXELFORMAT_RGB565,
                                             SDL_TEXTUREACCESS_STATIC, hor_res, ver_res);
    if (texture == NULL) {
        LV_LOG_ERROR("Failed to create SDL texture '%s'", SDL_GetError());
        free(ddata->fb1);
        ddata->fb1 = old_fb;
        keep_previous_size(disp, ddata);
        return LV_RESULT_INVALID;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);

    free(old_fb);
    /* The last frame lived in the old buffer: nothing to upload until the
     * next flush. */
    ddata->fb_act = NULL;
    if (ddata->texture != NULL) {
        SDL_DestroyTexture(ddata->texture);
    }
    ddata->texture = texture;

    memset(ddata->fb1, 0, fb_size);
    lv_display_set_buffers(disp, ddata->fb1, ddata->fb2, fb_size, LV_DISPLAY_RENDER_MODE_DIRECT);
    return LV_RESULT_OK;
}

static void deinit_display(lv_display_t *disp)
{
    lv_sdl_sw_display_data_t *ddata = display_data(disp);

    if (ddata == NULL) {
        return;
    }
    release_display_data(ddata);
    lv_free(ddata);
    lv_sdl_backend_set_display_data(disp, NULL);
}

/* Presents the last completed frame, scaled by SDL to the window. */
static lv_result_t window_update(lv_display_t *disp)
{
    lv_sdl_sw_display_data_t *ddata = display_data(disp);

    if (ddata == NULL) {
        return LV_RESULT_INVALID;
    }
    if (ddata->fb_act != NULL) {
        SDL_UpdateTexture(ddata->texture, NULL, ddata->fb_act, (int)display_stride(disp));
    }
    SDL_RenderClear(ddata->renderer);
    SDL_RenderCopy(ddata->renderer, ddata->texture, NULL, NULL);
    SDL_RenderPresent(ddata->renderer);
    return LV_RESULT_OK;
}

static SDL_Renderer *get_renderer(lv_display_t *disp)
{
    lv_sdl_sw_display_data_t *ddata = display_data(disp);

    return ddata != NULL ? ddata->renderer : NULL;
}

static void flush_cb(lv_display_t *disp, const lv_area_t *area, uint8_t *px_map)
{
    LV_UNUSED(area);

    /* In direct mode every flush hands over the same full-screen buffer;
     * it is complete only after the last flush of the frame. */
    if (lv_display_flush_is_last(disp)) {
        display_data(disp)->fb_act = px_map;
        window_update(disp);
    }
    lv_display_flush_ready(disp);
}
