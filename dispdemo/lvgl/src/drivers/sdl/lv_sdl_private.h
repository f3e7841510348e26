/* Shared internals of the SDL window driver and its input devices. */
#ifndef LV_SDL_PRIVATE_H
#define LV_SDL_PRIVATE_H

#include "lv_sdl_backend.h"

/* Feed one SDL event to the input devices. */
void lv_sdl_mouse_handler(SDL_Event * event);
void lv_sdl_mousewheel_handler(SDL_Event * event);
void lv_sdl_keyboard_handler(SDL_Event * event);

#endif
