/* Image descriptors: a header and the pixel data. */
#ifndef LV_IMAGE_DSC_H
#define LV_IMAGE_DSC_H

#include "../misc/lv_color.h"

#define LV_IMAGE_HEADER_MAGIC (0x19)

/* Bit values, combined in the header's 16-bit flags field. */
typedef enum {
    LV_IMAGE_FLAGS_PREMULTIPLIED = 0x0001,
    LV_IMAGE_FLAGS_COMPRESSED = 0x0008,
    LV_IMAGE_FLAGS_ALLOCATED = 0x0010,
    LV_IMAGE_FLAGS_MODIFIABLE = 0x0020,
} lv_image_flags_t;

/* w, h and stride are 16-bit fields, so each is at most 65535; a zero stride is read by
   lv_draw_sw_image as tightly packed rows. */
typedef struct {
    uint32_t magic : 8;   /* LV_IMAGE_HEADER_MAGIC */
    uint32_t cf : 8;      /* lv_color_format_t */
    uint32_t flags : 16;  /* lv_image_flags_t */
    uint32_t w : 16;
    uint32_t h : 16;
    uint32_t stride : 16; /* bytes of one row */
    uint32_t reserved_2 : 16;
} lv_image_header_t;

typedef struct {
    lv_image_header_t header;
    /* lv_draw_sw_image draws nothing when stride * h exceeds this byte count. */
    uint32_t data_size;
    const uint8_t * data;
    const void * reserved;
    const void * reserved_2;
} lv_image_dsc_t;

#define LV_IMAGE_DECLARE(var_name) extern const lv_image_dsc_t var_name

#endif
