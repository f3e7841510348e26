/* The default theme: light or dark screens, primary/secondary accents. */
#ifndef LV_THEME_DEFAULT_H
#define LV_THEME_DEFAULT_H

#include "lv_theme.h"

lv_theme_t * lv_theme_default_init(lv_display_t * disp, lv_color_t color_primary,
                                   lv_color_t color_secondary, bool dark, const lv_font_t * font);
lv_theme_t * lv_theme_default_get(void);
bool lv_theme_default_is_inited(void);
void lv_theme_default_deinit(void);

#endif
