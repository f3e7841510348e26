/* Image widget: shows an image descriptor. */
#ifndef LV_IMAGE_H
#define LV_IMAGE_H

#include "../core/lv_obj.h"

lv_obj_t * lv_image_create(lv_obj_t * parent);
/* src: pointer to an lv_image_dsc_t. */
void lv_image_set_src(lv_obj_t * obj, const void * src);
const void * lv_image_get_src(lv_obj_t * obj);

#endif
