/* Public header of dispdemo's graphics layer: the LVGL 9 API subset it provides. */
#ifndef LVGL_H
#define LVGL_H

#ifdef __cplusplus
extern "C" {
#endif

#include "lv_version.h"
#include "lv_conf.h"

#include "src/misc/lv_types.h"
#include "src/misc/lv_log.h"
#include "src/misc/lv_assert.h"
#include "src/misc/lv_mem.h"
#include "src/misc/lv_math.h"
#include "src/misc/lv_area.h"
#include "src/misc/lv_color.h"
#include "src/misc/lv_palette.h"
#include "src/misc/lv_timer.h"
#include "src/misc/lv_anim.h"
#include "src/misc/lv_event.h"
#include "src/misc/lv_text.h"
#include "src/tick/lv_tick.h"
#include "src/font/lv_font.h"
#include "src/draw/lv_draw_buf.h"
#include "src/draw/lv_image_dsc.h"
#include "src/display/lv_display.h"
#include "src/core/lv_obj.h"
#include "src/core/lv_obj_style.h"
#include "src/core/lv_group.h"
#include "src/indev/lv_indev.h"
#include "src/widgets/lv_label.h"
#include "src/widgets/lv_image.h"
#include "src/widgets/lv_arc.h"
#include "src/widgets/lv_spinner.h"
#include "src/themes/lv_theme.h"
#include "src/themes/lv_theme_default.h"
#include "src/drivers/sdl/lv_sdl_window.h"
#include "src/drivers/sdl/lv_sdl_mouse.h"
#include "src/drivers/sdl/lv_sdl_mousewheel.h"
#include "src/drivers/sdl/lv_sdl_keyboard.h"

/* Initialise the library: timers, animations, input and display lists. */
void lv_init(void);

/* Release everything the library created; lv_init may be called again. */
void lv_deinit(void);

bool lv_is_initialized(void);

int lv_version_major(void);
int lv_version_minor(void);
int lv_version_patch(void);
const char * lv_version_info(void);

#ifdef __cplusplus
}
#endif

#endif /* LVGL_H */
