/* Event callbacks kept in a list per object or display. */
#include "lv_event_private.h"
#include "lv_mem.h"

/* Descriptors are appended at the tail, so callbacks run in the order they were added. The same
   callback may be added more than once. A failed allocation adds nothing and reports nothing. */
void lv_event_list_add(lv_event_list_t * list, lv_event_cb_t cb, lv_event_code_t filter, void * user_data)
{
    lv_event_dsc_t * dsc = lv_malloc_zeroed(sizeof(*dsc));
    if(dsc == NULL) return;
    dsc->cb = cb;
    dsc->filter = filter;
    dsc->user_data = user_data;
    lv_event_dsc_t ** tail = &list->head;
    while(*tail) tail = &(*tail)->next;
    *tail = dsc;
}

bool lv_event_list_remove(lv_event_list_t * list, lv_event_cb_t cb, void * user_data)
{
    /* Removes only the first descriptor whose callback and user data both match; the filter is not
       compared. */
    for(lv_event_dsc_t ** p = &list->head; *p; p = &(*p)->next) {
        if((*p)->cb == cb && (*p)->user_data == user_data) {
            lv_event_dsc_t * gone = *p;
            *p = gone->next;
            lv_free(gone);
            return true;
        }
    }
    return false;
}

void lv_event_list_clear(lv_event_list_t * list)
{
    while(list->head) {
        lv_event_dsc_t * gone = list->head;
        list->head = gone->next;
        lv_free(gone);
    }
}

void lv_event_list_send(lv_event_list_t * list, lv_event_t * e)
{
    for(lv_event_dsc_t * d = list->head; d && !e->stop_processing;) {
        /* The next link is read before the callback runs, so a callback that removes its own
           descriptor does not break the walk. */
        lv_event_dsc_t * next = d->next;
        if(d->filter == LV_EVENT_ALL || d->filter == e->code) {
            /* user_data is overwritten before each callback, so every callback sees the value it
               was registered with. */
            e->user_data = d->user_data;
            d->cb(e);
        }
        d = next;
    }
}

lv_event_code_t lv_event_get_code(lv_event_t * e) { return e->code; }
void * lv_event_get_param(lv_event_t * e) { return e->param; }
void * lv_event_get_user_data(lv_event_t * e) { return e->user_data; }
void * lv_event_get_target(lv_event_t * e) { return e->original_target; }
void * lv_event_get_current_target(lv_event_t * e) { return e->current_target; }
lv_obj_t * lv_event_get_target_obj(lv_event_t * e) { return e->original_target; }
lv_obj_t * lv_event_get_current_target_obj(lv_event_t * e) { return e->current_target; }
void lv_event_stop_processing(lv_event_t * e) { e->stop_processing = true; }

uint32_t lv_event_get_key(lv_event_t * e)
{
    /* Returns 0 for any event other than a key event, or when no parameter is attached. */
    if(e->code != LV_EVENT_KEY || e->param == NULL) return 0;
    return *(const uint32_t *)e->param;
}
