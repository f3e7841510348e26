/* The arc instance, extended by the spinner. */
#ifndef LV_ARC_PRIVATE_H
#define LV_ARC_PRIVATE_H

#include "lv_arc.h"
#include "../core/lv_obj_private.h"

typedef struct {
    lv_obj_t obj;
    int32_t rotation;
    int32_t indic_angle_start;
    int32_t indic_angle_end;
    int32_t bg_angle_start;
    int32_t bg_angle_end;
} lv_arc_t;

extern const lv_obj_class_t lv_arc_class;

#endif
