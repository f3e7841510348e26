/**
 * @file ui.c
 */
#include "ui.h"

#include "images.h"

#define SCREEN_FADE_IN_MS 200

int16_t currentScreen = -1;

lv_obj_t *getLvglObjectFromIndex(int32_t index)
{
    if (index == -1) {
        return NULL;
    }
    /* Treats objects as an array of lv_obj_t pointers, so index 0 is objects.main; indexes past
       its fields are not checked. */
    return ((lv_obj_t **)&objects)[index];
}

void loadScreen(enum ScreensEnum screenId)
{
    /* Set before the load so that ui_tick calls this screen's hook from then on. */
    currentScreen = (int16_t)(screenId - 1);
    lv_obj_t *screen = getLvglObjectFromIndex(currentScreen);

    lv_screen_load_anim(screen, LV_SCREEN_LOAD_ANIM_FADE_IN, SCREEN_FADE_IN_MS, 0, false);
}

void ui_init(void)
{
    create_screens();
    loadScreen(SCREEN_ID_MAIN);
}

void ui_tick(void)
{
    tick_screen(currentScreen);
}
