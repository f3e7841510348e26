/* Mouse wheel of the SDL window driver (an encoder device). */
#ifndef LV_SDL_MOUSEWHEEL_H
#define LV_SDL_MOUSEWHEEL_H

#include "../../misc/lv_types.h"

lv_indev_t * lv_sdl_mousewheel_create(void);

#endif
