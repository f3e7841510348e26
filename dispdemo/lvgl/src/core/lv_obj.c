/* The object tree: creation, geometry, flags, events and deletion. */
#include "lv_obj_private.h"
#include "lv_group.h"
#include "../display/lv_display_private.h"
#include "../indev/lv_indev_private.h"
#include "../misc/lv_anim.h"
#include "../misc/lv_assert.h"
#include "../misc/lv_event_private.h"
#include "../misc/lv_math.h"
#include "../misc/lv_mem.h"
#include "../themes/lv_theme.h"

/* Root class: no base and no callbacks. Other classes reach it through their base_class chain. */
const lv_obj_class_t lv_obj_class = {
    .base_class = NULL,
    .instance_size = sizeof(lv_obj_t),
    .name = "lv_obj",
};

/* Recurses to the base first, so constructors run from the root class down to the most derived
   class. */
static void construct(const lv_obj_class_t * class_p, lv_obj_t * obj)
{
    if(class_p == NULL) return;
    construct(class_p->base_class, obj);
    if(class_p->constructor_cb) class_p->constructor_cb(obj);
}

/* Destructors run in the reverse order of constructors: most derived class first, then each base
   in turn. */
static void destruct(lv_obj_t * obj)
{
    for(const lv_obj_class_t * c = obj->class_p; c; c = c->base_class) {
        if(c->destructor_cb) c->destructor_cb(obj);
    }
}

/* Allocates the derived class's instance_size so its extra fields follow lv_obj_t. Zeroed memory
   starts position, size, parent, children and state at zero. Every object begins clickable and
   scrollable. */
static lv_obj_t * alloc_obj(const lv_obj_class_t * class_p)
{
    lv_obj_t * obj = lv_malloc_zeroed(class_p->instance_size);
    LV_ASSERT_MALLOC(obj);
    if(obj == NULL) return NULL;
    obj->class_p = class_p;
    obj->flags = LV_OBJ_FLAG_CLICKABLE | LV_OBJ_FLAG_SCROLLABLE;
    return obj;
}

/* The children array grows by one slot per child. If that fails, the parent is unchanged and false
   is returned. */
static bool add_child(lv_obj_t * parent, lv_obj_t * child)
{
    lv_obj_t ** children = lv_realloc(parent->children, sizeof(lv_obj_t *) * (parent->child_cnt + 1));
    if(children == NULL) return false;
    parent->children = children;
    parent->children[parent->child_cnt++] = child;
    child->parent = parent;
    return true;
}

/* Shifting keeps the remaining children in order. Drawing follows array order, so later children
   stay on top. */
static void remove_child(lv_obj_t * parent, lv_obj_t * child)
{
    for(uint32_t i = 0; i < parent->child_cnt; i++) {
        if(parent->children[i] == child) {
            for(uint32_t j = i + 1; j < parent->child_cnt; j++) parent->children[j - 1] = parent->children[j];
            parent->child_cnt--;
            break;
        }
    }
    child->parent = NULL;
}

/* Steps run in this order: constructors, then theme styles, then coordinates (padding and self
   size come from styles), then invalidation. LV_EVENT_CREATE goes out last, once the object is
   complete. */
static void finish_create(lv_obj_t * obj)
{
    construct(obj->class_p, obj);
    lv_theme_apply(obj);
    lv_obj_refresh_coords(obj);
    lv_obj_invalidate(obj);
    lv_obj_send_event(obj, LV_EVENT_CREATE, NULL);
}

/* Builds a root on the given display, sized to its resolution. It is not added to the screen list,
   gets no theme and sends no CREATE event. */
lv_obj_t * lv_obj_create_on_display(const lv_obj_class_t * class_p, lv_display_t * disp)
{
    lv_obj_t * obj = alloc_obj(class_p);
    if(obj == NULL) return NULL;
    obj->disp = disp;
    obj->w = lv_display_get_horizontal_resolution(disp);
    obj->h = lv_display_get_vertical_resolution(disp);
    construct(obj->class_p, obj);
    lv_obj_refresh_coords(obj);
    return obj;
}

lv_obj_t * lv_obj_class_create_obj(const lv_obj_class_t * class_p, lv_obj_t * parent)
{
    lv_obj_t * obj;
    /* A NULL parent makes a screen on the default display. The screen is sized to the full
       resolution and registered with lv_display_add_screen. */
    if(parent == NULL) {
        lv_display_t * disp = lv_display_get_default();
        if(disp == NULL) {
            LV_LOG_WARN("No display created yet: cannot create a screen");
            return NULL;
        }
        obj = alloc_obj(class_p);
        if(obj == NULL) return NULL;
        obj->disp = disp;
        obj->w = lv_display_get_horizontal_resolution(disp);
        obj->h = lv_display_get_vertical_resolution(disp);
        lv_display_add_screen(disp, obj);
    }
    else {
        obj = alloc_obj(class_p);
        if(obj == NULL) return NULL;
        /* If the child slot cannot be allocated, the object is freed before any constructor runs,
           so no destructor is needed. */
        if(!add_child(parent, obj)) {
            lv_free(obj);
            return NULL;
        }
        /* Children start content-sized, so resolve_size asks the class hook for their natural
           size. */
        obj->w = LV_SIZE_CONTENT;
        obj->h = LV_SIZE_CONTENT;
    }
    finish_create(obj);
    return obj;
}

lv_obj_t * lv_obj_create(lv_obj_t * parent)
{
    lv_obj_t * obj = lv_obj_class_create_obj(&lv_obj_class, parent);
    /* Only children get the fixed size; a screen keeps the display resolution set at creation. */
    if(obj && parent) {
        /* A plain child object starts at a fixed size, like LVGL's. */
        lv_obj_set_size(obj, LV_DPX(100), LV_DPX(100));
    }
    return obj;
}

bool lv_obj_check_type(const lv_obj_t * obj, const lv_obj_class_t * class_p)
{
    /* Needs an exact class match. lv_obj_has_class also accepts any base class in the chain. */
    return obj && obj->class_p == class_p;
}

bool lv_obj_has_class(const lv_obj_t * obj, const lv_obj_class_t * class_p)
{
    for(const lv_obj_class_t * c = obj ? obj->class_p : NULL; c; c = c->base_class) {
        if(c == class_p) return true;
    }
    return false;
}

/* ---- deletion ---- */

static void delete_tree(lv_obj_t * obj)
{
    /* The flag is set first, so an lv_obj_delete called on this object from an event handler
       returns early instead of freeing it twice. */
    obj->deleting = true;
    /* LV_EVENT_DELETE is sent while the object and its children still exist. Children are then
       deleted from the last one, so remove_child never has to shift entries. */
    lv_obj_send_event(obj, LV_EVENT_DELETE, NULL);
    while(obj->child_cnt) delete_tree(obj->children[obj->child_cnt - 1]);

    /* Animations, group membership and input-device references are dropped before the memory is
       freed, so none of them keeps a pointer to it. */
    lv_anim_delete(obj, NULL);
    lv_group_remove_obj(obj);
    lv_indev_notify_obj_deleted(obj);
    destruct(obj);

    /* A child is unlinked from its parent. A root is removed from its display's screen list. */
    if(obj->parent) {
        remove_child(obj->parent, obj);
    }
    else if(obj->disp) {
        lv_display_remove_screen(obj->disp, obj);
    }
    lv_event_list_clear(&obj->events);
    lv_free(obj->styles);
    lv_free(obj->children);
    lv_free(obj);
}

void lv_obj_delete(lv_obj_t * obj)
{
    if(obj == NULL || obj->deleting) return;
    /* Invalidated before deletion, because afterwards its area can no longer be computed. */
    lv_obj_invalidate(obj);
    lv_obj_t * parent = obj->parent;
    delete_tree(obj);
    /* parent is read before delete_tree frees obj. The parent then recomputes its geometry, which
       changes its size when it is content-sized. */
    if(parent) {
        lv_obj_send_event(parent, LV_EVENT_CHILD_DELETED, NULL);
        lv_obj_refresh_self_size(parent);
    }
}

void lv_obj_clean(lv_obj_t * obj)
{
    /* Each lv_obj_delete lowers child_cnt, so the loop ends when no children remain. */
    lv_obj_invalidate(obj);
    while(obj->child_cnt) lv_obj_delete(obj->children[obj->child_cnt - 1]);
}

/* ---- geometry ---- */

void lv_obj_get_content_coords(const lv_obj_t * obj, lv_area_t * area)
{
    *area = obj->coords;
    /* The content area is coords shrunk by the four paddings. For example, coords x 0..99 with 10
       px padding on each side gives 10..89. */
    area->x1 += lv_obj_get_style_prop(obj, LV_PART_MAIN, LV_STYLE_PAD_LEFT).num;
    area->x2 -= lv_obj_get_style_prop(obj, LV_PART_MAIN, LV_STYLE_PAD_RIGHT).num;
    area->y1 += lv_obj_get_style_prop(obj, LV_PART_MAIN, LV_STYLE_PAD_TOP).num;
    area->y2 -= lv_obj_get_style_prop(obj, LV_PART_MAIN, LV_STYLE_PAD_BOTTOM).num;
}

static int32_t pad_w(const lv_obj_t * obj)
{
    return lv_obj_get_style_prop(obj, LV_PART_MAIN, LV_STYLE_PAD_LEFT).num +
           lv_obj_get_style_prop(obj, LV_PART_MAIN, LV_STYLE_PAD_RIGHT).num;
}

static int32_t pad_h(const lv_obj_t * obj)
{
    return lv_obj_get_style_prop(obj, LV_PART_MAIN, LV_STYLE_PAD_TOP).num +
           lv_obj_get_style_prop(obj, LV_PART_MAIN, LV_STYLE_PAD_BOTTOM).num;
}

static const lv_obj_class_t * find_self_size_class(const lv_obj_t * obj)
{
    for(const lv_obj_class_t * c = obj->class_p; c; c = c->base_class) {
        if(c->get_self_size) return c;
    }
    return NULL;
}

/* For content width, the hook gets x = LV_COORD_MAX (unbounded) and returns the natural width. For
   content height, it gets the resolved width minus padding, e.g. 200 - 20 = 180. Without a hook,
   content size is just the padding. */
static void resolve_size(lv_obj_t * obj, int32_t * w, int32_t * h)
{
    const lv_obj_class_t * c = find_self_size_class(obj);
    *w = obj->w;
    *h = obj->h;
    if(*w == LV_SIZE_CONTENT) {
        lv_point_t s = {LV_COORD_MAX, 0};
        if(c) c->get_self_size(obj, &s);
        else s.x = 0;
        *w = s.x + pad_w(obj);
    }
    if(*h == LV_SIZE_CONTENT) {
        lv_point_t s = {*w - pad_w(obj), 0};
        if(c) c->get_self_size(obj, &s);
        else s.y = 0;
        *h = s.y + pad_h(obj);
    }
}

/* Position is relative to the parent's content area, or to 0,0 for a root. With content x1 = 20, x
   = 5 and w = 50, coords run from 25 to 74. Descendants are refreshed recursively, and
   SIZE_CHANGED carries the old area. */
void lv_obj_refresh_coords(lv_obj_t * obj)
{
    int32_t base_x = 0, base_y = 0;
    if(obj->parent) {
        lv_area_t content;
        lv_obj_get_content_coords(obj->parent, &content);
        base_x = content.x1;
        base_y = content.y1;
    }
    int32_t w, h;
    resolve_size(obj, &w, &h);
    lv_area_t old = obj->coords;
    obj->coords.x1 = base_x + obj->x;
    obj->coords.y1 = base_y + obj->y;
    obj->coords.x2 = obj->coords.x1 + w - 1;
    obj->coords.y2 = obj->coords.y1 + h - 1;
    for(uint32_t i = 0; i < obj->child_cnt; i++) lv_obj_refresh_coords(obj->children[i]);
    if(lv_area_get_width(&old) != w || lv_area_get_height(&old) != h) {
        lv_obj_send_event(obj, LV_EVENT_SIZE_CHANGED, &old);
    }
}

/* Change geometry: redraw the old and the new area. */
static void update_geometry(lv_obj_t * obj)
{
    /* The first invalidation marks the old area and the second marks the new one, so a moved or
       resized object leaves no stale pixels. */
    lv_obj_invalidate(obj);
    lv_obj_refresh_coords(obj);
    lv_obj_invalidate(obj);
}

/* Runs the same path as a move, so a content-sized object picks up a changed natural size. */
void lv_obj_refresh_self_size(lv_obj_t * obj)
{
    update_geometry(obj);
}

void lv_obj_set_pos(lv_obj_t * obj, int32_t x, int32_t y)
{
    /* Unchanged values return early, with no invalidation or refresh. */
    if(obj->x == x && obj->y == y) return;
    obj->x = x;
    obj->y = y;
    update_geometry(obj);
}

void lv_obj_set_x(lv_obj_t * obj, int32_t x) { lv_obj_set_pos(obj, x, obj->y); }
void lv_obj_set_y(lv_obj_t * obj, int32_t y) { lv_obj_set_pos(obj, obj->x, y); }

void lv_obj_set_size(lv_obj_t * obj, int32_t w, int32_t h)
{
    /* Unchanged sizes return early, so repeated calls cost nothing. */
    if(obj->w == w && obj->h == h) return;
    obj->w = w;
    obj->h = h;
    update_geometry(obj);
}

void lv_obj_set_width(lv_obj_t * obj, int32_t w) { lv_obj_set_size(obj, w, obj->h); }
void lv_obj_set_height(lv_obj_t * obj, int32_t h) { lv_obj_set_size(obj, obj->w, h); }

int32_t lv_obj_get_x(const lv_obj_t * obj)
{
    /* A root returns its absolute x. A child returns its offset from the parent's content area,
       matching what lv_obj_set_pos stored. */
    if(obj->parent == NULL) return obj->coords.x1;
    lv_area_t content;
    lv_obj_get_content_coords(obj->parent, &content);
    return obj->coords.x1 - content.x1;
}

int32_t lv_obj_get_y(const lv_obj_t * obj)
{
    if(obj->parent == NULL) return obj->coords.y1;
    lv_area_t content;
    lv_obj_get_content_coords(obj->parent, &content);
    return obj->coords.y1 - content.y1;
}

int32_t lv_obj_get_width(const lv_obj_t * obj) { return lv_area_get_width(&obj->coords); }
int32_t lv_obj_get_height(const lv_obj_t * obj) { return lv_area_get_height(&obj->coords); }
void lv_obj_get_coords(const lv_obj_t * obj, lv_area_t * coords) { *coords = obj->coords; }
void lv_obj_update_layout(const lv_obj_t * obj) { LV_UNUSED(obj); /* coords are always current */ }

/* ---- tree ---- */

lv_obj_t * lv_obj_get_parent(const lv_obj_t * obj) { return obj ? obj->parent : NULL; }

lv_obj_t * lv_obj_get_screen(const lv_obj_t * obj)
{
    while(obj && obj->parent) obj = obj->parent;
    return (lv_obj_t *)obj;
}

lv_display_t * lv_obj_get_display(const lv_obj_t * obj)
{
    const lv_obj_t * scr = lv_obj_get_screen(obj);
    return scr ? scr->disp : NULL;
}

void lv_obj_set_parent(lv_obj_t * obj, lv_obj_t * parent)
{
    /* Roots cannot be reparented and a NULL parent is ignored. If the new parent cannot take the
       object, it is appended back to its old parent. */
    if(obj->parent == parent || parent == NULL || obj->parent == NULL) return;
    lv_obj_invalidate(obj);
    lv_obj_t * old = obj->parent;
    remove_child(old, obj);
    if(!add_child(parent, obj)) add_child(old, obj);
    lv_obj_refresh_coords(obj);
    lv_obj_invalidate(obj);
}

uint32_t lv_obj_get_child_count(const lv_obj_t * obj) { return obj->child_cnt; }

lv_obj_t * lv_obj_get_child(const lv_obj_t * obj, int32_t idx)
{
    /* A negative index counts from the end: -1 with 3 children becomes 2. */
    if(idx < 0) idx += (int32_t)obj->child_cnt;
    if(idx < 0 || (uint32_t)idx >= obj->child_cnt) return NULL;
    return obj->children[idx];
}

/* ---- flags and states ---- */

void lv_obj_add_flag(lv_obj_t * obj, lv_obj_flag_t f)
{
    /* Invalidation happens before the flag is set, because a hidden object has no visible area to
       mark. On showing, lv_obj_remove_flag invalidates after clearing the flag. */
    if((f & LV_OBJ_FLAG_HIDDEN) && !(obj->flags & LV_OBJ_FLAG_HIDDEN)) lv_obj_invalidate(obj);
    obj->flags |= f;
}

void lv_obj_remove_flag(lv_obj_t * obj, lv_obj_flag_t f)
{
    bool was_hidden = obj->flags & LV_OBJ_FLAG_HIDDEN;
    obj->flags &= ~(uint32_t)f;
    if((f & LV_OBJ_FLAG_HIDDEN) && was_hidden) lv_obj_invalidate(obj);
}

/* True only when every bit in f is set. */
bool lv_obj_has_flag(const lv_obj_t * obj, lv_obj_flag_t f) { return (obj->flags & f) == (uint32_t)f; }

void lv_obj_add_state(lv_obj_t * obj, lv_state_t state)
{
    /* States already present cause no work. Otherwise the old and new areas are redrawn and the
       coordinates recomputed. */
    if((obj->state | state) == obj->state) return;
    obj->state |= state;
    update_geometry(obj);
}

void lv_obj_remove_state(lv_obj_t * obj, lv_state_t state)
{
    if((obj->state & state) == 0) return;
    obj->state &= (lv_state_t)~state;
    update_geometry(obj);
}

lv_state_t lv_obj_get_state(const lv_obj_t * obj) { return obj->state; }

/* ---- visibility and invalidation ---- */

/* Screens and layers that the display draws. */
static bool is_drawn_root(const lv_obj_t * scr)
{
    /* Only the active and previous screens and the three layers count. Any other screen kept in
       the display is not drawn. */
    lv_display_t * d = scr->disp;
    if(d == NULL) return false;
    return scr == d->act_scr || scr == d->prev_scr || scr == d->top_layer || scr == d->sys_layer ||
           scr == d->bottom_layer;
}

/* The visible part of obj (clipped by its ancestors); false when nothing shows. */
static bool visible_area(const lv_obj_t * obj, lv_area_t * area)
{
    *area = obj->coords;
    /* Walks up the ancestors, intersecting with each one's area. Any hidden ancestor, an empty
       intersection, or a root the display does not draw means nothing shows. */
    for(const lv_obj_t * o = obj; o; o = o->parent) {
        if(o->flags & LV_OBJ_FLAG_HIDDEN) return false;
        if(!lv_area_intersect(area, area, &o->coords)) return false;
        if(o->parent == NULL && !is_drawn_root(o)) return false;
    }
    return true;
}

void lv_obj_invalidate_area(const lv_obj_t * obj, const lv_area_t * area)
{
    lv_area_t vis;
    if(!visible_area(obj, &vis)) return;
    /* An optional area narrows the visible part. No overlap means there is nothing to mark. */
    if(area && !lv_area_intersect(&vis, &vis, area)) return;
    lv_inv_area(lv_obj_get_display(obj), &vis);
}

void lv_obj_invalidate(const lv_obj_t * obj)
{
    lv_obj_invalidate_area(obj, NULL);
}

bool lv_obj_is_visible(const lv_obj_t * obj)
{
    lv_area_t vis;
    return visible_area(obj, &vis);
}

/* ---- events and user data ---- */

void lv_obj_add_event_cb(lv_obj_t * obj, lv_event_cb_t event_cb, lv_event_code_t filter, void * user_data)
{
    lv_event_list_add(&obj->events, event_cb, filter, user_data);
}

lv_result_t lv_obj_send_event(lv_obj_t * obj, lv_event_code_t event_code, void * param)
{
    /* Only the object's own callbacks run. Nothing propagates to the parent, and any non-NULL
       object gets LV_RESULT_OK. */
    if(obj == NULL) return LV_RESULT_INVALID;
    lv_event_t e = {.current_target = obj, .original_target = obj, .code = event_code, .param = param};
    lv_event_list_send(&obj->events, &e);
    return LV_RESULT_OK;
}

void lv_obj_set_user_data(lv_obj_t * obj, void * user_data) { obj->user_data = user_data; }
void * lv_obj_get_user_data(lv_obj_t * obj) { return obj->user_data; }

static bool tree_contains(const lv_obj_t * root, const lv_obj_t * obj)
{
    if(root == obj) return true;
    for(uint32_t i = 0; i < root->child_cnt; i++) {
        if(tree_contains(root->children[i], obj)) return true;
    }
    return false;
}

/* Searches every display's screens and layers depth-first. obj is only compared, never
   dereferenced, and the cost grows with the number of objects. */
bool lv_obj_is_valid(const lv_obj_t * obj)
{
    for(lv_display_t * d = lv_display_get_next(NULL); d; d = lv_display_get_next(d)) {
        for(uint32_t i = 0; i < d->screen_cnt; i++) {
            if(tree_contains(d->screens[i], obj)) return true;
        }
        lv_obj_t * layers[] = {d->bottom_layer, d->top_layer, d->sys_layer};
        for(unsigned i = 0; i < 3; i++) {
            if(layers[i] && tree_contains(layers[i], obj)) return true;
        }
    }
    return false;
}

/* ---- drawing ---- */

static const lv_obj_class_t * find_draw_class(const lv_obj_t * obj)
{
    for(const lv_obj_class_t * c = obj->class_p; c; c = c->base_class) {
        if(c->draw_cb) return c;
    }
    return NULL;
}

static void draw_content(lv_layer_t * layer, lv_obj_t * obj)
{
    /* The background is filled only above LV_OPA_MIN, using the corner radius. The class's own
       drawing follows, then the children in array order, so later children paint over earlier
       ones. */
    lv_opa_t bg_opa = (lv_opa_t)lv_obj_get_style_prop(obj, LV_PART_MAIN, LV_STYLE_BG_OPA).num;
    if(bg_opa > LV_OPA_MIN) {
        lv_draw_sw_fill(layer, &obj->coords, lv_obj_get_style_prop(obj, LV_PART_MAIN, LV_STYLE_RADIUS).num,
                        lv_obj_get_style_prop(obj, LV_PART_MAIN, LV_STYLE_BG_COLOR).color, bg_opa);
    }
    const lv_obj_class_t * c = find_draw_class(obj);
    if(c) c->draw_cb(obj, layer);
    for(uint32_t i = 0; i < obj->child_cnt; i++) lv_obj_redraw(layer, obj->children[i]);
}

/* Draws obj into a copy of the layer's pixels, then mixes the copy back with opa. */
static void draw_with_opa(lv_layer_t * layer, lv_obj_t * obj, lv_opa_t opa)
{
    /* The temporary buffer covers only the clip area at 2 bytes per pixel. A 100x50 clip needs
       10000 bytes with a stride of 200. */
    const lv_area_t * area = &layer->clip_area;
    int32_t w = lv_area_get_width(area);
    lv_layer_t tmp = {
        .buf = lv_malloc((size_t)w * 2 * (size_t)lv_area_get_height(area)),
        .stride = w * 2,
        .buf_area = *area,
        .clip_area = *area,
    };
    /* If allocation fails, the object is drawn at full opacity rather than skipped. */
    if(tmp.buf == NULL) {
        LV_LOG_WARN("No memory for an opacity layer: drawing opaque");
        draw_content(layer, obj);
        return;
    }
    /* The pixels beneath are copied first and the object is drawn over the copy. Mixing the copy
       back at opa gives a blend of the old pixels and the drawn result. */
    lv_draw_sw_copy_layer(&tmp, layer, area);
    draw_content(&tmp, obj);
    lv_draw_sw_mix_layer(layer, &tmp, area, opa);
    lv_free(tmp.buf);
}

void lv_obj_redraw(lv_layer_t * layer, lv_obj_t * obj)
{
    if(obj->flags & LV_OBJ_FLAG_HIDDEN) return;
    lv_area_t clip;
    /* The clip becomes the overlap of the layer's clip and the object. Nothing outside either is
       touched, and children inherit the narrower clip. */
    if(!lv_area_intersect(&clip, &layer->clip_area, &obj->coords)) return;
    lv_opa_t opa = (lv_opa_t)lv_obj_get_style_prop(obj, LV_PART_MAIN, LV_STYLE_OPA).num;
    /* A fully transparent object is skipped together with all its children. */
    if(opa <= LV_OPA_MIN) return;

    /* The clip is restored afterwards, so siblings drawn next use the parent's clip again. */
    lv_area_t saved = layer->clip_area;
    layer->clip_area = clip;
    if(opa < LV_OPA_MAX) draw_with_opa(layer, obj, opa);
    else draw_content(layer, obj);
    layer->clip_area = saved;
}
