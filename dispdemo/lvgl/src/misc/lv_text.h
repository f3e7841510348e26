/* Text measurement and line breaking. */
#ifndef LV_TEXT_H
#define LV_TEXT_H

#include "lv_types.h"
#include "lv_area.h"

typedef enum {
    LV_TEXT_ALIGN_AUTO,
    LV_TEXT_ALIGN_LEFT,
    LV_TEXT_ALIGN_CENTER,
    LV_TEXT_ALIGN_RIGHT,
} lv_text_align_t;

typedef enum {
    LV_TEXT_FLAG_NONE = 0x00,
    LV_TEXT_FLAG_EXPAND = 0x01, /* ignore max_width: one line per new-line character */
    LV_TEXT_FLAG_FIT = 0x02,
} lv_text_flag_t;

/* Characters after which a line may break. */
#define LV_TXT_BREAK_CHARS " ,.;:-_)]}"

/* Size of the text laid out with line breaks within max_width. */
void lv_text_get_size(lv_point_t * size_res, const char * text, const lv_font_t * font,
                      int32_t letter_space, int32_t line_space, int32_t max_width,
                      lv_text_flag_t flag);

/* Bytes of the next line of text (including its break), fitting max_width. */
uint32_t lv_text_get_next_line(const char * txt, uint32_t len, const lv_font_t * font,
                               int32_t letter_space, int32_t max_width,
                               int32_t * used_width, lv_text_flag_t flag);

/* Width of the first len bytes of txt, drawn on one line. */
int32_t lv_text_get_width(const char * txt, uint32_t length, const lv_font_t * font,
                          int32_t letter_space);

/* Decode one UTF-8 character at txt[*i] and advance *i. */
uint32_t lv_text_encoded_next(const char * txt, uint32_t * i);

#endif
