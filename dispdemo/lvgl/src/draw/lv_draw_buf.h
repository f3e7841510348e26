/* Sizes of pixel buffers. */
#ifndef LV_DRAW_BUF_H
#define LV_DRAW_BUF_H

#include "../misc/lv_color.h"
#include "../misc/lv_math.h"

/* Alignment of buffer start addresses and of row strides (bytes). */
#define LV_DRAW_BUF_ALIGN 4
#define LV_DRAW_BUF_STRIDE_ALIGN 1

/* Bytes of one row: bits per pixel x width rounded up to whole bytes, then to
 * LV_DRAW_BUF_STRIDE_ALIGN. */
#define LV_DRAW_BUF_STRIDE(w, cf) \
    LV_ROUND_UP((((w) * lv_color_format_get_bpp(cf) + 7) >> 3), LV_DRAW_BUF_STRIDE_ALIGN)

uint32_t lv_draw_buf_width_to_stride(uint32_t w, lv_color_format_t color_format);

#endif
