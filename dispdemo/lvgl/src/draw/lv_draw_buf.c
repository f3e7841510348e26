/* Row strides of pixel buffers. */
#include "lv_draw_buf.h"

uint32_t lv_draw_buf_width_to_stride(uint32_t w, lv_color_format_t color_format)
{
    return LV_DRAW_BUF_STRIDE(w, color_format);
}
