/* Trigonometry, Bezier curves and range mapping for animations and arcs. */
#include "lv_math.h"

#include <math.h>

int32_t lv_trigo_sin(int16_t angle)
{
    /* 30 degrees gives 0.5 * 32768 = 16384, and 90 gives 32768. */
    return (int32_t)lround(sin(angle * M_PI / 180.0) * LV_TRIGO_SIN_MAX);
}

int32_t lv_trigo_cos(int16_t angle)
{
    return lv_trigo_sin((int16_t)(angle + 90));
}

static double bezier1d(double t, double p1, double p2)
{
    double u = 1.0 - t;
    /* Cubic Bezier with its end points fixed at 0 and 1 and inner control points p1 and p2. */
    return 3.0 * u * u * t * p1 + 3.0 * u * t * t * p2 + t * t * t;
}

int32_t lv_cubic_bezier(int32_t x, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if(x <= 0) return 0;
    if(x >= LV_BEZIER_VAL_MAX) return LV_BEZIER_VAL_MAX;
    double fx = (double)x / LV_BEZIER_VAL_MAX;
    double fx1 = (double)x1 / LV_BEZIER_VAL_MAX, fx2 = (double)x2 / LV_BEZIER_VAL_MAX;
    /* Find t with bezier_x(t) = x by bisection (x(t) is monotonic for x1, x2 in [0, 1]). */
    double lo = 0.0, hi = 1.0, t = fx;
    /* 30 halvings narrow t to within 2^-30 of the solution. */
    for(int i = 0; i < 30; i++) {
        t = (lo + hi) / 2.0;
        if(bezier1d(t, fx1, fx2) < fx) lo = t;
        else hi = t;
    }
    double y = bezier1d(t, (double)y1 / LV_BEZIER_VAL_MAX, (double)y2 / LV_BEZIER_VAL_MAX);
    return (int32_t)lround(y * LV_BEZIER_VAL_MAX);
}

int32_t lv_map(int32_t x, int32_t min_in, int32_t max_in, int32_t min_out, int32_t max_out)
{
    /* Inputs beyond either end clamp to the matching output for ascending and descending ranges
       alike; equal min_in and max_in return here, before the division. */
    if(max_in >= min_in && x >= max_in) return max_out;
    if(max_in >= min_in && x <= min_in) return min_out;
    if(max_in <= min_in && x <= max_in) return max_out;
    if(max_in <= min_in && x >= min_in) return min_out;
    int64_t delta_in = (int64_t)max_in - min_in;
    int64_t delta_out = (int64_t)max_out - min_out;
    /* 64-bit arithmetic avoids overflow; an input range of 100 down to 0, an output range of 0 to
       1000 and x of 25 give (25 - 100) * 1000 / -100 = 750. */
    return (int32_t)(((int64_t)x - min_in) * delta_out / delta_in + min_out);
}
