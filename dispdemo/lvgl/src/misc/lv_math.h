/* Integer maths helpers. */
#ifndef LV_MATH_H
#define LV_MATH_H

#include "lv_types.h"

#define LV_MIN(a, b) ((a) < (b) ? (a) : (b))
#define LV_MAX(a, b) ((a) > (b) ? (a) : (b))
#define LV_CLAMP(min, val, max) (LV_MAX(min, (LV_MIN(val, max))))
#define LV_ABS(x) ((x) > 0 ? (x) : (-(x)))
#define LV_ROUND_UP(x, round) ((((x) + ((round) - 1)) / (round)) * (round))
#define LV_ALIGN_UP(x, align) (((x) + ((align) - 1)) & ~((align) - 1))

#define LV_TRIGO_SIN_MAX 32768
#define LV_TRIGO_SHIFT 15

/* Sine of an angle in degrees, scaled to +-LV_TRIGO_SIN_MAX. */
int32_t lv_trigo_sin(int16_t angle);
int32_t lv_trigo_cos(int16_t angle);

/* Cubic Bezier on [0, LV_BEZIER_VAL_MAX] with the two inner control points. */
#define LV_BEZIER_VAL_SHIFT 10
#define LV_BEZIER_VAL_MAX (1L << LV_BEZIER_VAL_SHIFT)
int32_t lv_cubic_bezier(int32_t x, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

/* Map x from [min_in, max_in] to [min_out, max_out], clamped. */
int32_t lv_map(int32_t x, int32_t min_in, int32_t max_in, int32_t min_out, int32_t max_out);

#endif
