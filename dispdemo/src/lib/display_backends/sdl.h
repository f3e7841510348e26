/**
 * @file sdl.h
 * The SDL display backend: an LVGL SDL window with mouse, wheel and keyboard.
 */
#ifndef DISPLAY_BACKENDS_SDL_H
#define DISPLAY_BACKENDS_SDL_H

#include "../driver_backends.h"

/* Constructor of the registry entry "SDL". */
int backend_init_sdl(backend_t *backend);

#endif /* DISPLAY_BACKENDS_SDL_H */
