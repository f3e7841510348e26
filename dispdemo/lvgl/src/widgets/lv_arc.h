/* Arc: a background arc and an indicator arc; angles in degrees, clockwise from 3 o'clock. */
#ifndef LV_ARC_H
#define LV_ARC_H

#include "../core/lv_obj.h"

lv_obj_t * lv_arc_create(lv_obj_t * parent);
void lv_arc_set_start_angle(lv_obj_t * obj, int32_t start);
void lv_arc_set_end_angle(lv_obj_t * obj, int32_t end);
void lv_arc_set_angles(lv_obj_t * obj, int32_t start, int32_t end);
void lv_arc_set_bg_start_angle(lv_obj_t * obj, int32_t start);
void lv_arc_set_bg_end_angle(lv_obj_t * obj, int32_t end);
void lv_arc_set_bg_angles(lv_obj_t * obj, int32_t start, int32_t end);
/* Offset added to every angle. */
void lv_arc_set_rotation(lv_obj_t * obj, int32_t rotation);
int32_t lv_arc_get_angle_start(lv_obj_t * obj);
int32_t lv_arc_get_angle_end(lv_obj_t * obj);
int32_t lv_arc_get_bg_angle_start(lv_obj_t * obj);
int32_t lv_arc_get_bg_angle_end(lv_obj_t * obj);
int32_t lv_arc_get_rotation(const lv_obj_t * obj);

#endif
