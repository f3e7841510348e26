/**
 * @file screens.c
 * The boot screen: a centred notice and a spinner on a 1920 x 1080 screen.
 * Positions and sizes are absolute pixels; on a smaller display LVGL clips
 * what lies outside.
 */
#include "screens.h"

#include "images.h"
#include "styles.h"

/* Filled by create_screen_main and read by getLvglObjectFromIndex as a flat array of object
   pointers, so every field must be an lv_obj_t pointer, with screens first in screen-id order. */
objects_t objects;
lv_obj_t *tick_value_change_obj;
uint32_t active_theme_index = 0;

/* Maps names to LVGL's built-in Montserrat sizes, 12 to 48 in steps of 2; each listed font must be
   compiled into LVGL. */
ext_font_desc_t fonts[] = {
    { "MONTSERRAT_12", &lv_font_montserrat_12 },
    { "MONTSERRAT_14", &lv_font_montserrat_14 },
    { "MONTSERRAT_16", &lv_font_montserrat_16 },
    { "MONTSERRAT_18", &lv_font_montserrat_18 },
    { "MONTSERRAT_20", &lv_font_montserrat_20 },
    { "MONTSERRAT_22", &lv_font_montserrat_22 },
    { "MONTSERRAT_24", &lv_font_montserrat_24 },
    { "MONTSERRAT_26", &lv_font_montserrat_26 },
    { "MONTSERRAT_28", &lv_font_montserrat_28 },
    { "MONTSERRAT_30", &lv_font_montserrat_30 },
    { "MONTSERRAT_32", &lv_font_montserrat_32 },
    { "MONTSERRAT_34", &lv_font_montserrat_34 },
    { "MONTSERRAT_36", &lv_font_montserrat_36 },
    { "MONTSERRAT_38", &lv_font_montserrat_38 },
    { "MONTSERRAT_40", &lv_font_montserrat_40 },
    { "MONTSERRAT_42", &lv_font_montserrat_42 },
    { "MONTSERRAT_44", &lv_font_montserrat_44 },
    { "MONTSERRAT_46", &lv_font_montserrat_46 },
    { "MONTSERRAT_48", &lv_font_montserrat_48 },
};

void create_screen_main(void)
{
    /* A NULL parent makes a screen, which is not shown until it is loaded. */
    lv_obj_t *obj = lv_obj_create(NULL);
    objects.main = obj;
    lv_obj_set_pos(obj, 0, 0);
    lv_obj_set_size(obj, 1920, 1080);
    {
        lv_obj_t *parent_obj = obj;
        {
            lv_obj_t *obj = lv_label_create(parent_obj);
            /* The label spans x 618 to 1143 and y 459 to 540; text wider than 525 px wraps inside
               that box. */
            lv_obj_set_pos(obj, 618, 459);
            lv_obj_set_size(obj, 525, 81);
            lv_obj_set_style_text_font(obj, &lv_font_montserrat_32, LV_PART_MAIN | LV_STATE_DEFAULT);
            lv_obj_set_style_text_align(obj, LV_TEXT_ALIGN_CENTER, LV_PART_MAIN | LV_STATE_DEFAULT);
            lv_label_set_text(obj, "System initialization in progress, do not power off!");
        }
        {
            lv_obj_t *obj = lv_spinner_create(parent_obj);
            /* Starts 24 px below the label's bottom edge (540) and spans x 809 to 1009. */
            lv_obj_set_pos(obj, 809, 564);
            lv_obj_set_size(obj, 200, 200);
        }
    }
}

/* The boot screen shows no live values, so there is nothing to refresh. */
void tick_screen_main(void)
{
}

/* Indexed by screen id - 1, so entries must follow ScreensEnum order. */
static const tick_screen_func_t tick_screen_funcs[] = {
    tick_screen_main,
};

#define SCREEN_COUNT ((int)(sizeof(tick_screen_funcs) / sizeof(tick_screen_funcs[0])))

void tick_screen(int screen_index)
{
    /* Catches the -1 that currentScreen holds before the first load, and any index past the table. */
    if (screen_index < 0 || screen_index >= SCREEN_COUNT) {
        return;
    }
    tick_screen_funcs[screen_index]();
}

void tick_screen_by_id(enum ScreensEnum screenId)
{
    /* Ids start at 1, so SCREEN_ID_MAIN (1) runs entry 0. */
    tick_screen(screenId - 1);
}

void create_screens(void)
{
    /* The theme is set before any screen is built because LVGL styles objects with the display's
       theme as they are created: blue primary, red secondary, light mode (false), 14 px default
       font. */
    lv_display_t *dispp = lv_display_get_default();
    lv_theme_t *theme = lv_theme_default_init(dispp, lv_palette_main(LV_PALETTE_BLUE),
                                              lv_palette_main(LV_PALETTE_RED), false,
                                              &lv_font_montserrat_14);
    lv_display_set_theme(dispp, theme);

    create_screen_main();
}
