/**
 * @file lv_sdl_sw.h
 * Software-render backend of the SDL window driver: LVGL draws every frame
 * into one full-screen buffer, which is uploaded to a texture and presented
 * once a frame.
 */
#ifndef LV_SDL_SW_H
#define LV_SDL_SW_H

#include <stddef.h>
#include <stdint.h>

#include <SDL2/SDL.h>

/* Per-display state, attached to the display through the window driver's
 * backend-data slot. */
typedef struct {
    SDL_Texture *texture;     /* RGB565, static access, display size */
    SDL_Renderer *renderer;   /* renderer of the display's window */
    uint8_t *fb1;             /* the frame buffer LVGL draws into */
    uint8_t *fb2;             /* second frame buffer; unused (one buffer) */
    uint8_t *fb_act;          /* buffer of the last completed frame, or NULL */
    uint8_t *buf1;            /* spare buffers; freed if set */
    uint8_t *buf2;
    uint8_t *rotated_buf;     /* buffer for rotated output; unused */
    size_t rotated_buf_size;
} lv_sdl_sw_display_data_t;

#endif /* LV_SDL_SW_H */
