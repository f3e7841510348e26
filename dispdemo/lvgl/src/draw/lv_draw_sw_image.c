/* Images at natural size: ARGB8888 and XRGB8888 blended by their alpha, RGB565 copied. */
#include "lv_draw_sw.h"
#include "../misc/lv_log.h"

/* Only the part inside clip_area is drawn; opa scales each pixel's own alpha. */
void lv_draw_sw_image(lv_layer_t * layer, const lv_image_dsc_t * img, const lv_area_t * coords, lv_opa_t opa)
{
    if(img == NULL || img->data == NULL || opa <= LV_OPA_MIN) return;
    const lv_image_header_t * hd = &img->header;
    lv_area_t area = {coords->x1, coords->y1, coords->x1 + (int32_t)hd->w - 1, coords->y1 + (int32_t)hd->h - 1};
    lv_area_t clip;
    if(!lv_area_intersect(&clip, &area, &layer->clip_area)) return;

    /* A zero header stride means tightly packed rows, e.g. w = 10 in ARGB8888 gives 10 * 4 = 40
       bytes. */
    uint32_t stride = hd->stride ? hd->stride : hd->w * lv_color_format_get_size((lv_color_format_t)hd->cf);
    /* The product is formed in 64 bits so stride * h cannot wrap; with stride 40 and h 20,
       data_size must be at least 800. */
    if((uint64_t)stride * hd->h > img->data_size) {
        LV_LOG_WARN("Image data smaller than its header says");
        return;
    }

    for(int32_t y = clip.y1; y <= clip.y2; y++) {
        const uint8_t * src = img->data + (size_t)(y - area.y1) * stride;
        uint16_t * dst = lv_draw_sw_px(layer, clip.x1, y);
        for(int32_t x = clip.x1; x <= clip.x2; x++, dst++) {
            int32_t sx = x - area.x1;
            switch(hd->cf) {
                case LV_COLOR_FORMAT_ARGB8888:
                case LV_COLOR_FORMAT_XRGB8888: {
                    const uint8_t * p = src + sx * 4; /* B, G, R, A in memory */
                    uint32_t a = hd->cf == LV_COLOR_FORMAT_ARGB8888 ? p[3] : 255;
                    if(a == 0) break;
                    /* Keeps the top 5, 6 and 5 bits of R, G and B; e.g. R 0xFF, G 0x80, B 0x00
                       gives 0xF800 | 0x0400 | 0x00 = 0xFC00. */
                    uint16_t c = (uint16_t)(((p[2] & 0xF8) << 8) | ((p[1] & 0xFC) << 3) | (p[0] >> 3));
                    /* Pixel alpha and opa combine multiplicatively, e.g. a = 128 and opa = 255
                       blend at 128. */
                    lv_draw_sw_blend_px(dst, c, a * opa / 255);
                    break;
                }
                case LV_COLOR_FORMAT_RGB565: {
                    const uint8_t * p = src + sx * 2;
                    /* The 16-bit pixel is read low byte first. */
                    lv_draw_sw_blend_px(dst, (uint16_t)(p[0] | p[1] << 8), opa);
                    break;
                }
                /* Any other colour format draws nothing, since the first pixel already returns. */
                default: return;
            }
        }
    }
}
