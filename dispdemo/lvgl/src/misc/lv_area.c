/* Rectangle arithmetic on inclusive corner coordinates. */
#include "lv_area.h"
#include "lv_math.h"

void lv_area_set(lv_area_t * area_p, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    area_p->x1 = x1;
    area_p->y1 = y1;
    area_p->x2 = x2;
    area_p->y2 = y2;
}

void lv_area_copy(lv_area_t * dest, const lv_area_t * src)
{
    *dest = *src;
}

int32_t lv_area_get_width(const lv_area_t * area_p)
{
    /* Coordinates are inclusive: x1 0 and x2 9 give width 10. */
    return area_p->x2 - area_p->x1 + 1;
}

int32_t lv_area_get_height(const lv_area_t * area_p)
{
    return area_p->y2 - area_p->y1 + 1;
}

uint32_t lv_area_get_size(const lv_area_t * area_p)
{
    int32_t w = lv_area_get_width(area_p), h = lv_area_get_height(area_p);
    /* An inverted area, such as x1 5 and x2 4 (width 0), has size 0 instead of a negative product. */
    return (w > 0 && h > 0) ? (uint32_t)w * (uint32_t)h : 0;
}

void lv_area_move(lv_area_t * area, int32_t x_ofs, int32_t y_ofs)
{
    area->x1 += x_ofs;
    area->x2 += x_ofs;
    area->y1 += y_ofs;
    area->y2 += y_ofs;
}

void lv_area_increase(lv_area_t * area, int32_t w_extra, int32_t h_extra)
{
    /* Each side moves out, so the width grows by twice w_extra. */
    area->x1 -= w_extra;
    area->x2 += w_extra;
    area->y1 -= h_extra;
    area->y2 += h_extra;
}

bool lv_area_intersect(lv_area_t * res_p, const lv_area_t * a1_p, const lv_area_t * a2_p)
{
    lv_area_t res = {LV_MAX(a1_p->x1, a2_p->x1), LV_MAX(a1_p->y1, a2_p->y1),
                     LV_MIN(a1_p->x2, a2_p->x2), LV_MIN(a1_p->y2, a2_p->y2)};
    *res_p = res;
    /* The result is written even when empty: (0,0,9,9) and (10,0,19,9) give x1 10 above x2 9, so
       false. */
    return res.x1 <= res.x2 && res.y1 <= res.y2;
}

void lv_area_join(lv_area_t * a_res_p, const lv_area_t * a1_p, const lv_area_t * a2_p)
{
    /* The bounding box of both, covering any gap between them. */
    lv_area_t res = {LV_MIN(a1_p->x1, a2_p->x1), LV_MIN(a1_p->y1, a2_p->y1),
                     LV_MAX(a1_p->x2, a2_p->x2), LV_MAX(a1_p->y2, a2_p->y2)};
    *a_res_p = res;
}

bool lv_area_is_on(const lv_area_t * a1_p, const lv_area_t * a2_p)
{
    /* Edges are inclusive, so areas that share only a border column count as overlapping. */
    return a1_p->x1 <= a2_p->x2 && a1_p->x2 >= a2_p->x1 && a1_p->y1 <= a2_p->y2 &&
           a1_p->y2 >= a2_p->y1;
}

bool lv_area_is_in(const lv_area_t * a, const lv_area_t * holder, int32_t radius)
{
    LV_UNUSED(radius);
    return a->x1 >= holder->x1 && a->y1 >= holder->y1 && a->x2 <= holder->x2 && a->y2 <= holder->y2;
}

bool lv_area_is_point_on(const lv_area_t * a_p, const lv_point_t * p_p, int32_t radius)
{
    LV_UNUSED(radius);
    /* Points on the border count as inside. */
    return p_p->x >= a_p->x1 && p_p->x <= a_p->x2 && p_p->y >= a_p->y1 && p_p->y <= a_p->y2;
}
