/* Event lists of objects and displays. */
#ifndef LV_EVENT_PRIVATE_H
#define LV_EVENT_PRIVATE_H

#include "lv_event.h"

void lv_event_list_add(lv_event_list_t * list, lv_event_cb_t cb, lv_event_code_t filter, void * user_data);
bool lv_event_list_remove(lv_event_list_t * list, lv_event_cb_t cb, void * user_data);
void lv_event_list_clear(lv_event_list_t * list);
/* Call the callbacks of list that take e->code. */
void lv_event_list_send(lv_event_list_t * list, lv_event_t * e);

#endif
