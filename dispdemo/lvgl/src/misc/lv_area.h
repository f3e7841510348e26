/* Points and rectangular areas (inclusive corners). */
#ifndef LV_AREA_H
#define LV_AREA_H

#include "lv_types.h"

typedef struct {
    int32_t x;
    int32_t y;
} lv_point_t;

typedef struct {
    int32_t x1;
    int32_t y1;
    int32_t x2;
    int32_t y2;
} lv_area_t;

/* Special size: the object takes the size of its content. */
#define LV_COORD_MAX ((1 << 29) - 1)
#define LV_SIZE_CONTENT (LV_COORD_MAX - 1)

void lv_area_set(lv_area_t * area_p, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void lv_area_copy(lv_area_t * dest, const lv_area_t * src);
int32_t lv_area_get_width(const lv_area_t * area_p);
int32_t lv_area_get_height(const lv_area_t * area_p);
uint32_t lv_area_get_size(const lv_area_t * area_p);
void lv_area_move(lv_area_t * area, int32_t x_ofs, int32_t y_ofs);
void lv_area_increase(lv_area_t * area, int32_t w_extra, int32_t h_extra);

/* Intersection of a1 and a2 in res; false when they do not overlap. */
bool lv_area_intersect(lv_area_t * res_p, const lv_area_t * a1_p, const lv_area_t * a2_p);
/* Smallest area holding both. */
void lv_area_join(lv_area_t * a_res_p, const lv_area_t * a1_p, const lv_area_t * a2_p);
bool lv_area_is_on(const lv_area_t * a1_p, const lv_area_t * a2_p);
/* True when area a is completely inside holder. */
bool lv_area_is_in(const lv_area_t * a, const lv_area_t * holder, int32_t radius);
bool lv_area_is_point_on(const lv_area_t * a_p, const lv_point_t * p_p, int32_t radius);

#endif
