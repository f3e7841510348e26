/* Image widget: shows an lv_image_dsc_t at its natural size. */
#include "lv_image.h"
#include "../core/lv_obj_private.h"
#include "../draw/lv_image_dsc.h"
#include "../misc/lv_log.h"

/* src holds the caller's descriptor pointer as given, so the descriptor must stay valid for as
   long as it is set. */
typedef struct {
    lv_obj_t obj;
    const lv_image_dsc_t * src;
} lv_image_t;

static void image_draw(lv_obj_t * obj, lv_layer_t * layer);
static void image_self_size(lv_obj_t * obj, lv_point_t * size);

static const lv_obj_class_t lv_image_class = {
    .base_class = &lv_obj_class,
    .draw_cb = image_draw,
    .get_self_size = image_self_size,
    .instance_size = sizeof(lv_image_t),
    .name = "lv_image",
};

lv_obj_t * lv_image_create(lv_obj_t * parent)
{
    return lv_obj_class_create_obj(&lv_image_class, parent);
}

void lv_image_set_src(lv_obj_t * obj, const void * src)
{
    const lv_image_dsc_t * dsc = src;
    /* A non-NULL pointer whose header magic does not match is rejected with a warning and stored
       as NULL, which leaves an empty image. Passing NULL clears the source. */
    if(dsc && dsc->header.magic != LV_IMAGE_HEADER_MAGIC) {
        LV_LOG_WARN("Image source is not an image descriptor");
        dsc = NULL;
    }
    ((lv_image_t *)obj)->src = dsc;
    /* Re-measuring makes the widget's natural size follow the new header's width and height. */
    lv_obj_refresh_self_size(obj);
}

const void * lv_image_get_src(lv_obj_t * obj)
{
    return ((lv_image_t *)obj)->src;
}

static void image_self_size(lv_obj_t * obj, lv_point_t * size)
{
    const lv_image_dsc_t * src = ((lv_image_t *)obj)->src;
    /* Without a source, the self size is 0 by 0. */
    size->x = src ? (int32_t)src->header.w : 0;
    size->y = src ? (int32_t)src->header.h : 0;
}

static void image_draw(lv_obj_t * obj, lv_layer_t * layer)
{
    lv_area_t content;
    lv_obj_get_content_coords(obj, &content);
    /* The clip is narrowed to the content area so the image cannot spill outside it. If they do
       not overlap, nothing is drawn. The saved clip is restored in both cases so objects drawn
       later see the original clip. */
    lv_area_t saved = layer->clip_area;
    if(lv_area_intersect(&layer->clip_area, &saved, &content)) {
        lv_draw_sw_image(layer, ((lv_image_t *)obj)->src, &content,
                         (lv_opa_t)lv_obj_get_style_prop(obj, LV_PART_MAIN, LV_STYLE_IMAGE_OPA).num);
    }
    layer->clip_area = saved;
}
