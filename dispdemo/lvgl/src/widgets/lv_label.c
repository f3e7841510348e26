/* Label widget. */
#include "lv_label.h"
#include "../core/lv_obj_private.h"
#include "../font/lv_font.h"
#include "../misc/lv_mem.h"

#include <stdarg.h>
#include <stdio.h>

/* text is heap memory owned by the label unless static_text is set. In that case it points to the
   caller's string and is never freed. */
typedef struct {
    lv_obj_t obj;
    char * text;
    bool static_text;
    lv_label_long_mode_t long_mode;
} lv_label_t;

static void label_constructor(lv_obj_t * obj);
static void label_destructor(lv_obj_t * obj);
static void label_draw(lv_obj_t * obj, lv_layer_t * layer);
static void label_self_size(lv_obj_t * obj, lv_point_t * size);

static const lv_obj_class_t lv_label_class = {
    .base_class = &lv_obj_class,
    .constructor_cb = label_constructor,
    .destructor_cb = label_destructor,
    .draw_cb = label_draw,
    .get_self_size = label_self_size,
    .instance_size = sizeof(lv_label_t),
    .name = "lv_label",
};

lv_obj_t * lv_label_create(lv_obj_t * parent)
{
    return lv_obj_class_create_obj(&lv_label_class, parent);
}

static void label_constructor(lv_obj_t * obj)
{
    lv_label_t * label = (lv_label_t *)obj;
    label->long_mode = LV_LABEL_LONG_MODE_WRAP;
    /* Every label starts with a heap copy of "Text" in wrap mode, and labels are not clickable. */
    label->text = lv_strdup("Text");
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_CLICKABLE);
}

static void free_text(lv_label_t * label)
{
    /* Only owned text is freed. The pointer is cleared in both cases, so a second free_text, for
       example from the destructor, frees nothing. */
    if(!label->static_text) lv_free(label->text);
    label->text = NULL;
}

static void label_destructor(lv_obj_t * obj)
{
    free_text((lv_label_t *)obj);
}

static void label_self_size(lv_obj_t * obj, lv_point_t * size)
{
    lv_label_t * label = (lv_label_t *)obj;
    const lv_font_t * font = lv_obj_get_style_text_font(obj, LV_PART_MAIN);
    /* The incoming size->x serves as the width limit for line breaking. The measured size
       overwrites both fields. */
    lv_text_get_size(size, label->text, font,
                     lv_obj_get_style_prop(obj, LV_PART_MAIN, LV_STYLE_TEXT_LETTER_SPACE).num,
                     lv_obj_get_style_prop(obj, LV_PART_MAIN, LV_STYLE_TEXT_LINE_SPACE).num,
                     size->x, LV_TEXT_FLAG_NONE);
}

static void label_draw(lv_obj_t * obj, lv_layer_t * layer)
{
    lv_label_t * label = (lv_label_t *)obj;
    lv_opa_t opa = (lv_opa_t)lv_obj_get_style_prop(obj, LV_PART_MAIN, LV_STYLE_TEXT_OPA).num;
    lv_draw_label_dsc_t dsc = {
        .font = lv_obj_get_style_text_font(obj, LV_PART_MAIN),
        .color = lv_obj_get_style_text_color(obj, LV_PART_MAIN),
        .opa = opa,
        .align = lv_obj_get_style_text_align(obj, LV_PART_MAIN),
        .letter_space = lv_obj_get_style_prop(obj, LV_PART_MAIN, LV_STYLE_TEXT_LETTER_SPACE).num,
        .line_space = lv_obj_get_style_prop(obj, LV_PART_MAIN, LV_STYLE_TEXT_LINE_SPACE).num,
        .wrap = label->long_mode == LV_LABEL_LONG_MODE_WRAP,
    };
    lv_area_t content;
    lv_obj_get_content_coords(obj, &content);
    lv_draw_sw_label(layer, &dsc, &content, label->text);
}

static void replace_text(lv_obj_t * obj, char * text, bool is_static)
{
    lv_label_t * label = (lv_label_t *)obj;
    /* A NULL text, such as a failed lv_strdup in the callers, keeps the old text. Otherwise the
       old text is released before the new pointer and its ownership are stored. */
    if(text == NULL) return;
    free_text(label);
    label->text = text;
    label->static_text = is_static;
    lv_obj_refresh_self_size(obj);
}

void lv_label_set_text(lv_obj_t * obj, const char * text)
{
    lv_label_t * label = (lv_label_t *)obj;
    /* If the new text were the label's own buffer, it would be freed by replace_text before being
       used. So this case, like NULL, only re-measures the current text. */
    if(text == NULL || text == label->text) {
        lv_obj_refresh_self_size(obj); /* the caller changed the text in place */
        return;
    }
    /* If lv_strdup returns NULL, replace_text leaves the old text in place. */
    replace_text(obj, lv_strdup(text), false);
}

void lv_label_set_text_fmt(lv_obj_t * obj, const char * fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    /* The first pass with a NULL buffer only measures the length. The va_list is restarted because
       that pass consumes it. For example, "%d%%" with 42 gives len 3 and a 4-byte buffer. A
       negative len, meaning a formatting error, leaves the text unchanged. */
    int len = vsnprintf(NULL, 0, fmt, args);
    va_end(args);
    if(len < 0) return;
    char * text = lv_malloc((size_t)len + 1);
    if(text == NULL) return;
    va_start(args, fmt);
    vsnprintf(text, (size_t)len + 1, fmt, args);
    va_end(args);
    replace_text(obj, text, false);
}

void lv_label_set_text_static(lv_obj_t * obj, const char * text)
{
    /* The cast removes const. The label never frees this text because static_text is true, so the
       string must outlive its use here. */
    replace_text(obj, (char *)text, true);
}

void lv_label_set_long_mode(lv_obj_t * obj, lv_label_long_mode_t long_mode)
{
    ((lv_label_t *)obj)->long_mode = long_mode;
    /* The self size is refreshed because the mode decides whether label_draw wraps lines. */
    lv_obj_refresh_self_size(obj);
}

char * lv_label_get_text(const lv_obj_t * obj)
{
    return ((const lv_label_t *)obj)->text;
}

lv_label_long_mode_t lv_label_get_long_mode(const lv_obj_t * obj)
{
    return ((const lv_label_t *)obj)->long_mode;
}
