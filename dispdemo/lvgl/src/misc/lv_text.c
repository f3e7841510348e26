/* Text measuring and word wrapping.
 *
 * A line is filled word by word; a word ends after one break character
 * (space, comma, ...). A word that does not fit goes to the next line; a word
 * longer than a whole line is cut at the last character that fits. Spaces at
 * the end of a line may overhang the width, and are not counted in the
 * width used for alignment. */
#include "lv_text.h"
#include "../font/lv_font.h"

#include <string.h>

uint32_t lv_text_encoded_next(const char * txt, uint32_t * i)
{
    const unsigned char * s = (const unsigned char *)txt + *i;
    uint32_t c = s[0];
    uint32_t len = 1;
    if(c >= 0xF0 && (s[1] & 0xC0) == 0x80 && (s[2] & 0xC0) == 0x80 && (s[3] & 0xC0) == 0x80) {
        c = ((c & 0x07) << 18) | ((s[1] & 0x3Fu) << 12) | ((s[2] & 0x3Fu) << 6) | (s[3] & 0x3Fu);
        len = 4;
    }
    else if(c >= 0xE0 && (s[1] & 0xC0) == 0x80 && (s[2] & 0xC0) == 0x80) {
        c = ((c & 0x0F) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
        len = 3;
    }
    else if(c >= 0xC0 && (s[1] & 0xC0) == 0x80) {
        c = ((c & 0x1F) << 6) | (s[1] & 0x3Fu);
        len = 2;
    }
    *i += len;
    return c;
}

static bool is_break_char(uint32_t letter)
{
    return letter != 0 && letter < 0x80 && strchr(LV_TXT_BREAK_CHARS, (int)letter) != NULL;
}

static bool is_newline(uint32_t letter)
{
    return letter == '\n' || letter == '\r';
}

static int32_t letter_width(const lv_font_t * font, uint32_t letter, uint32_t next, int32_t letter_space)
{
    int32_t w = lv_font_get_glyph_width(font, letter, next);
    return w > 0 ? w + letter_space : 0;
}

int32_t lv_text_get_width(const char * txt, uint32_t length, const lv_font_t * font, int32_t letter_space)
{
    if(txt == NULL || font == NULL) return 0;
    int32_t width = 0;
    uint32_t i = 0;
    uint32_t trailing_space_w = 0;
    while(i < length && txt[i]) {
        uint32_t letter = lv_text_encoded_next(txt, &i);
        uint32_t j = i;
        uint32_t next = i < length ? lv_text_encoded_next(txt, &j) : 0;
        int32_t w = letter_width(font, letter, next, letter_space);
        width += w;
        if(letter == ' ') trailing_space_w += (uint32_t)w;
        else if(!is_newline(letter)) trailing_space_w = 0;
    }
    width -= (int32_t)trailing_space_w;
    if(width > 0) width -= letter_space; /* no space after the last letter */
    return width > 0 ? width : 0;
}

/* Scans one word from txt[start] (its break character included).
 * Returns its length in bytes; *word_w gets its width, *fit_len the bytes of
 * the longest prefix within max_w and *fit_w that prefix's width. */
static uint32_t scan_word(const char * txt, uint32_t start, uint32_t end, const lv_font_t * font,
                          int32_t letter_space, int32_t max_w, int32_t * word_w, uint32_t * fit_len,
                          bool * ends_with_space)
{
    uint32_t i = start;
    int32_t w = 0;
    *fit_len = 0;
    *ends_with_space = false;
    while(i < end && txt[i]) {
        uint32_t at = i;
        uint32_t letter = lv_text_encoded_next(txt, &i);
        if(is_newline(letter)) {
            i = at;
            break;
        }
        uint32_t j = i;
        uint32_t next = i < end ? lv_text_encoded_next(txt, &j) : 0;
        int32_t lw = letter_width(font, letter, next, letter_space);
        if(w + lw - letter_space <= max_w) *fit_len = i - start;
        w += lw;
        if(is_break_char(letter)) {
            *ends_with_space = letter == ' ';
            break;
        }
    }
    *word_w = w;
    return i - start;
}

uint32_t lv_text_get_next_line(const char * txt, uint32_t len, const lv_font_t * font,
                               int32_t letter_space, int32_t max_width, int32_t * used_width,
                               lv_text_flag_t flag)
{
    if(txt == NULL || txt[0] == '\0' || font == NULL) {
        if(used_width) *used_width = 0;
        return 0;
    }
    if(flag & LV_TEXT_FLAG_EXPAND) max_width = LV_COORD_MAX;

    uint32_t i = 0;
    int32_t line_w = 0;
    while(i < len && txt[i]) {
        if(is_newline((unsigned char)txt[i])) {
            /* "\r\n" counts as one line end */
            i += (txt[i] == '\r' && i + 1 < len && txt[i + 1] == '\n') ? 2 : 1;
            break;
        }
        int32_t word_w;
        uint32_t fit_len;
        bool ends_with_space;
        uint32_t word_len = scan_word(txt, i, len, font, letter_space, max_width - line_w, &word_w,
                                      &fit_len, &ends_with_space);
        int32_t space_w = ends_with_space ? letter_width(font, ' ', 0, letter_space) : 0;
        if(line_w + word_w - letter_space - space_w <= max_width) {
            line_w += word_w;
            i += word_len;
            continue;
        }
        if(line_w == 0) {
            /* A word longer than the line: cut it, keeping at least one letter. */
            uint32_t cut = fit_len;
            if(cut == 0) {
                uint32_t k = i;
                lv_text_encoded_next(txt, &k);
                cut = k - i;
            }
            i += cut;
        }
        break;
    }
    if(used_width) *used_width = lv_text_get_width(txt, i, font, letter_space);
    return i;
}

void lv_text_get_size(lv_point_t * size_res, const char * text, const lv_font_t * font,
                      int32_t letter_space, int32_t line_space, int32_t max_width, lv_text_flag_t flag)
{
    size_res->x = 0;
    size_res->y = 0;
    if(text == NULL || font == NULL) return;
    if(flag & LV_TEXT_FLAG_EXPAND) max_width = LV_COORD_MAX;

    int32_t line_h = lv_font_get_line_height(font);
    uint32_t len = (uint32_t)strlen(text);
    uint32_t start = 0;
    uint32_t lines = 0;
    while(start < len) {
        int32_t w;
        uint32_t n = lv_text_get_next_line(&text[start], len - start, font, letter_space, max_width, &w, flag);
        if(n == 0) break;
        if(w > size_res->x) size_res->x = w;
        start += n;
        lines++;
    }
    /* A closing line end starts one more (empty) line. */
    if(len > 0 && is_newline((unsigned char)text[len - 1])) lines++;
    if(lines == 0) lines = 1;
    size_res->y = (int32_t)lines * (line_h + line_space) - line_space;
}
