/**
 * @file ui.h
 * The interface of dispdemo: one boot screen, loaded with a fade-in.
 */
#ifndef UI_H
#define UI_H

#include <stdint.h>

#include "lvgl/lvgl.h"

#include "screens.h"

/* Index (screen id - 1) of the loaded screen; -1 until one is loaded. */
extern int16_t currentScreen;

/* Builds every screen and loads the main one. */
void ui_init(void);

/* Runs the tick hook of the loaded screen. */
void ui_tick(void);

/* The object at that index of objects (screens first, by id - 1); NULL
 * for -1. */
lv_obj_t *getLvglObjectFromIndex(int32_t index);

/* Loads the screen with a 200 ms fade-in, keeping the previous screen. */
void loadScreen(enum ScreensEnum screenId);

#endif /* UI_H */
