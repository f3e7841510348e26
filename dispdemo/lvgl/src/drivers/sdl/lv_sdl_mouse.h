/* Mouse of the SDL window driver. */
#ifndef LV_SDL_MOUSE_H
#define LV_SDL_MOUSE_H

#include "../../misc/lv_types.h"

lv_indev_t * lv_sdl_mouse_create(void);

#endif
