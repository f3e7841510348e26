/**
 * @file screens.h
 * Screen ids, the objects of every screen and their create and tick hooks.
 */
#ifndef UI_SCREENS_H
#define UI_SCREENS_H

#include "lvgl/lvgl.h"

/* The objects of all screens; the screen objects come first, indexed by
 * screen id - 1. */
typedef struct _objects_t {
    lv_obj_t *main;
} objects_t;

extern objects_t objects;

enum ScreensEnum {
    _SCREEN_ID_FIRST = 1,
    SCREEN_ID_MAIN = 1,
    _SCREEN_ID_LAST = 1
};

/* A font of the built-in set, by name. */
typedef struct _ext_font_desc_t {
    const char *name;
    const lv_font_t *font_ptr;
} ext_font_desc_t;

extern ext_font_desc_t fonts[];

extern uint32_t active_theme_index;
extern lv_obj_t *tick_value_change_obj;

typedef void (*tick_screen_func_t)(void);

void create_screen_main(void);
void tick_screen_main(void);

void create_screens(void);

/* Runs the tick hook of a screen; does nothing for an index outside the
 * table, such as -1 before a screen is loaded. */
void tick_screen(int screen_index);
void tick_screen_by_id(enum ScreensEnum screenId);

#endif /* UI_SCREENS_H */
