/* The LVGL API version this layer follows. */
#ifndef LV_VERSION_H
#define LV_VERSION_H

#define LVGL_VERSION_MAJOR 9
#define LVGL_VERSION_MINOR 5
#define LVGL_VERSION_PATCH 0
#define LVGL_VERSION_INFO "dev"

#endif
