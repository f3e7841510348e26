/* Build settings of the graphics layer for dispdemo. */
#ifndef LV_CONF_H
#define LV_CONF_H

/* Period of the display refresh and input read timers, in ms. */
#define LV_DEF_REFR_PERIOD 33

/* Dots per inch reported by a new display. */
#define LV_DPI_DEF 130

/* Log: warnings and errors, printed with printf to standard output. */
#define LV_USE_LOG 1
#define LV_LOG_LEVEL LV_LOG_LEVEL_WARN
#define LV_LOG_PRINTF 1

/* A failed assertion only logs its line and the program continues. */
#define LV_ASSERT_HANDLER

/* Fonts compiled in. */
#define LV_FONT_MONTSERRAT_12 1
#define LV_FONT_MONTSERRAT_14 1
#define LV_FONT_MONTSERRAT_16 1
#define LV_FONT_MONTSERRAT_18 1
#define LV_FONT_MONTSERRAT_20 1
#define LV_FONT_MONTSERRAT_22 1
#define LV_FONT_MONTSERRAT_24 1
#define LV_FONT_MONTSERRAT_26 1
#define LV_FONT_MONTSERRAT_28 1
#define LV_FONT_MONTSERRAT_30 1
#define LV_FONT_MONTSERRAT_32 1
#define LV_FONT_MONTSERRAT_34 1
#define LV_FONT_MONTSERRAT_36 1
#define LV_FONT_MONTSERRAT_38 1
#define LV_FONT_MONTSERRAT_40 1
#define LV_FONT_MONTSERRAT_42 1
#define LV_FONT_MONTSERRAT_44 1
#define LV_FONT_MONTSERRAT_46 1
#define LV_FONT_MONTSERRAT_48 1
#define LV_FONT_DEFAULT &lv_font_montserrat_14

/* SDL window driver: SDL's header, full-screen windows. */
#define LV_SDL_INCLUDE_PATH <SDL2/SDL.h>
#define LV_SDL_FULLSCREEN 1

#endif /* LV_CONF_H */
