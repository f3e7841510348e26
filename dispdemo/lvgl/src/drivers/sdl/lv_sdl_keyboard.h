/* Keyboard of the SDL window driver (a keypad device). */
#ifndef LV_SDL_KEYBOARD_H
#define LV_SDL_KEYBOARD_H

#include "../../misc/lv_types.h"

lv_indev_t * lv_sdl_keyboard_create(void);

#endif
