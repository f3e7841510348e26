/* Start-up and shut-down of the graphics layer. */
#include "../lvgl.h"
#include "core/lv_group_private.h"
#include "display/lv_display_private.h"
#include "indev/lv_indev_private.h"
#include "misc/lv_anim_private.h"
#include "misc/lv_timer_private.h"
#include "lv_init_private.h"

static bool initialized;
static uint32_t generation;

void lv_init(void)
{
    /* A second call without lv_deinit changes nothing, not even the generation count. */
    if(initialized) {
        LV_LOG_WARN("lv_init: already initialized");
        return;
    }
    /* Timers come first because lv_anim_core_init creates its timer. */
    lv_timer_core_init();
    lv_anim_core_init();
    lv_display_core_init();
    /* lv_deinit does not reset this, so init, deinit and init again gives 2. */
    generation++;
    initialized = true;
}

void lv_deinit(void)
{
    if(!initialized) return;
    /* Timers are torn down last, after the modules that use them. */
    lv_display_core_deinit();
    lv_indev_core_deinit();
    lv_group_core_deinit();
    lv_anim_core_deinit();
    lv_timer_core_deinit();
    lv_theme_default_deinit();
    /* Clearing the tick and delay callbacks means a later lv_init starts without them. */
    lv_tick_set_cb(NULL);
    lv_delay_set_cb(NULL);
    initialized = false;
}

bool lv_is_initialized(void) { return initialized; }
uint32_t lv_init_generation(void) { return generation; }

int lv_version_major(void) { return LVGL_VERSION_MAJOR; }
int lv_version_minor(void) { return LVGL_VERSION_MINOR; }
int lv_version_patch(void) { return LVGL_VERSION_PATCH; }
const char * lv_version_info(void) { return LVGL_VERSION_INFO; }
