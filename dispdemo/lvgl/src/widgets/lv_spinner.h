/* Spinner: an arc whose indicator runs round for ever. */
#ifndef LV_SPINNER_H
#define LV_SPINNER_H

#include "../core/lv_obj.h"

#define LV_SPINNER_DEFAULT_ANIM_TIME 1000
#define LV_SPINNER_DEFAULT_ARC_LENGTH 200

lv_obj_t * lv_spinner_create(lv_obj_t * parent);
/* t: ms of one turn; angle: length of the indicator arc in degrees. */
void lv_spinner_set_anim_params(lv_obj_t * obj, uint32_t t, uint32_t angle);
uint32_t lv_spinner_get_anim_duration(lv_obj_t * obj);
uint32_t lv_spinner_get_arc_sweep(lv_obj_t * obj);

#endif
