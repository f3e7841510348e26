/* Internals of objects: the instance record and object classes. */
#ifndef LV_OBJ_PRIVATE_H
#define LV_OBJ_PRIVATE_H

#include "lv_obj.h"
#include "lv_obj_style.h"
#include "../draw/lv_draw_sw.h"

/* Behaviour of a kind of object; widgets derive from lv_obj_class. */
typedef struct _lv_obj_class_t {
    const struct _lv_obj_class_t * base_class;
    void (*constructor_cb)(lv_obj_t * obj);
    void (*destructor_cb)(lv_obj_t * obj);
    /* Draws the widget's content after the background. */
    void (*draw_cb)(lv_obj_t * obj, lv_layer_t * layer);
    /* Size of the content, for LV_SIZE_CONTENT; width is known when called for wrapping. */
    void (*get_self_size)(lv_obj_t * obj, lv_point_t * size);
    uint32_t instance_size;
    const char * name;
} lv_obj_class_t;

typedef struct {
    lv_style_prop_t prop;
    lv_style_selector_t selector;
    lv_style_value_t value;
} lv_style_entry_t;

struct _lv_obj_t {
    const lv_obj_class_t * class_p;
    lv_obj_t * parent;
    lv_obj_t ** children;
    uint32_t child_cnt;
    lv_display_t * disp;      /* screens only: their display */
    lv_area_t coords;         /* absolute area on the display */
    int32_t x, y;             /* requested position in the parent's content area */
    int32_t w, h;             /* requested size, px or LV_SIZE_CONTENT */
    lv_style_entry_t * styles;
    uint32_t style_cnt;
    lv_event_list_t events;
    uint32_t flags;
    lv_state_t state;
    void * user_data;
    lv_group_t * group;
    bool deleting;
};

extern const lv_obj_class_t lv_obj_class;

/* Allocate, link, construct, theme and place an object of class_p. */
lv_obj_t * lv_obj_class_create_obj(const lv_obj_class_t * class_p, lv_obj_t * parent);
/* Create a screen-like object (no parent) on disp without registering it as a screen. */
lv_obj_t * lv_obj_create_on_display(const lv_obj_class_t * class_p, lv_display_t * disp);
bool lv_obj_check_type(const lv_obj_t * obj, const lv_obj_class_t * class_p);
bool lv_obj_has_class(const lv_obj_t * obj, const lv_obj_class_t * class_p);
/* The content changed its size: recompute the area and redraw. */
void lv_obj_refresh_self_size(lv_obj_t * obj);
/* Recompute coords of obj and its descendants from their requested geometry. */
void lv_obj_refresh_coords(lv_obj_t * obj);
/* Area inside the padding. */
void lv_obj_get_content_coords(const lv_obj_t * obj, lv_area_t * area);
void lv_obj_remove_local_style_prop(lv_obj_t * obj, lv_style_prop_t prop, lv_style_selector_t selector);
/* Draw obj and its children into layer (within layer->clip_area). */
void lv_obj_redraw(lv_layer_t * layer, lv_obj_t * obj);

#endif
