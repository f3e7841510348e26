/* Shared internals of the SDL window driver and its input devices. */
#ifndef LV_SDL_PRIVATE_H
#define LV_SDL_PRIVATE_H

#include "lv_sdl_backend.h"
#include "../../indev/lv_indev.h"

#include <stddef.h>

/* Feed one SDL event to the input devices. */
void lv_sdl_mouse_handler(SDL_Event * event);
void lv_sdl_mousewheel_handler(SDL_Event * event);
void lv_sdl_keyboard_handler(SDL_Event * event);

/* An input device of the given type whose driver data is a zeroed block of
 * dsc_size bytes, freed with the device; NULL when memory runs out. */
lv_indev_t * lv_sdl_indev_create(lv_indev_type_t type, lv_indev_read_cb_t read_cb, size_t dsc_size);

#endif
