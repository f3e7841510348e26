/**
 * @file images.h
 * The images of the interface, by name.
 */
#ifndef UI_IMAGES_H
#define UI_IMAGES_H

#include "lvgl/lvgl.h"

typedef struct _ext_img_desc_t {
    const char *name;
    const lv_image_dsc_t *img_dsc;
} ext_img_desc_t;

/* The boot screen uses no image: one empty entry. */
extern const ext_img_desc_t images[1];

#endif /* UI_IMAGES_H */
