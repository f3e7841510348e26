/* Label: a text with word wrapping inside the object's width. */
#ifndef LV_LABEL_H
#define LV_LABEL_H

#include "../core/lv_obj.h"

typedef enum {
    LV_LABEL_LONG_MODE_WRAP, /* break lines within the width; height from content */
    LV_LABEL_LONG_MODE_CLIP, /* cut what does not fit */
} lv_label_long_mode_t;

#define LV_LABEL_LONG_WRAP LV_LABEL_LONG_MODE_WRAP
#define LV_LABEL_LONG_CLIP LV_LABEL_LONG_MODE_CLIP

lv_obj_t * lv_label_create(lv_obj_t * parent);
/* Copy text into the label (NULL: refresh with the current text). */
void lv_label_set_text(lv_obj_t * obj, const char * text);
void lv_label_set_text_fmt(lv_obj_t * obj, const char * fmt, ...) __attribute__((format(printf, 2, 3)));
/* Use text without copying it; it must stay valid. */
void lv_label_set_text_static(lv_obj_t * obj, const char * text);
void lv_label_set_long_mode(lv_obj_t * obj, lv_label_long_mode_t long_mode);
char * lv_label_get_text(const lv_obj_t * obj);
lv_label_long_mode_t lv_label_get_long_mode(const lv_obj_t * obj);

#endif
