/* Groups: the objects that keys and encoders act on, one of them focused. */
#include "lv_group.h"
#include "lv_obj_private.h"
#include "../misc/lv_mem.h"

/* objs is a heap array that grows by one slot per added object, focused is an index into it, and
   next links every live group into the list that starts at group_head. */
struct _lv_group_t {
    lv_obj_t ** objs;
    uint32_t obj_cnt;
    uint32_t focused;
    struct _lv_group_t * next;
};

/* Head of the list of all groups. New groups are pushed at the front, and lv_group_core_deinit
   empties the list from here. */
static lv_group_t * group_head;
static lv_group_t * group_def;

lv_group_t * lv_group_create(void)
{
    lv_group_t * g = lv_malloc_zeroed(sizeof(*g));
    if(g == NULL) return NULL;
    g->next = group_head;
    group_head = g;
    return g;
}

void lv_group_delete(lv_group_t * group)
{
    /* Each member's back-pointer is cleared first, so no object still names the group once it is
       freed. */
    for(uint32_t i = 0; i < group->obj_cnt; i++) group->objs[i]->group = NULL;
    for(lv_group_t ** p = &group_head; *p; p = &(*p)->next) {
        if(*p == group) {
            *p = group->next;
            break;
        }
    }
    /* Clearing the default keeps lv_group_get_default from returning the freed group. */
    if(group_def == group) group_def = NULL;
    lv_free(group->objs);
    lv_free(group);
}

void lv_group_set_default(lv_group_t * group) { group_def = group; }
lv_group_t * lv_group_get_default(void) { return group_def; }

void lv_group_add_obj(lv_group_t * group, lv_obj_t * obj)
{
    /* An object already in this group is ignored, so it never appears twice. An object in another
       group is moved out of that group first. */
    if(group == NULL || obj == NULL || obj->group == group) return;
    if(obj->group) lv_group_remove_obj(obj);
    lv_obj_t ** objs = lv_realloc(group->objs, sizeof(lv_obj_t *) * (group->obj_cnt + 1));
    if(objs == NULL) return;
    group->objs = objs;
    group->objs[group->obj_cnt++] = obj;
    obj->group = group;
    /* Only the first member gets LV_EVENT_FOCUSED, because focused starts at 0 and points at it.
       Later members join unfocused. */
    if(group->obj_cnt == 1) lv_obj_send_event(obj, LV_EVENT_FOCUSED, NULL);
}

void lv_group_remove_obj(lv_obj_t * obj)
{
    lv_group_t * g = obj->group;
    if(g == NULL) return;
    for(uint32_t i = 0; i < g->obj_cnt; i++) {
        if(g->objs[i] != obj) continue;
        for(uint32_t j = i + 1; j < g->obj_cnt; j++) g->objs[j - 1] = g->objs[j];
        g->obj_cnt--;
        /* Keeps focused on the same object when an earlier one is removed, and in range when the
           last one goes. For A,B,C with focus 2 (C), removing A leaves count 2 and focus 1, still
           C. Removing C instead moves focus to 1 (B). */
        if(g->focused > i || g->focused >= g->obj_cnt) g->focused = g->focused ? g->focused - 1 : 0;
        break;
    }
    obj->group = NULL;
}

static void focus_index(lv_group_t * g, uint32_t idx)
{
    /* Refocusing the current index sends nothing. Otherwise DEFOCUSED reaches the old object
       before FOCUSED reaches the new one. */
    if(g->obj_cnt == 0 || idx == g->focused) return;
    lv_obj_send_event(g->objs[g->focused], LV_EVENT_DEFOCUSED, NULL);
    g->focused = idx;
    lv_obj_send_event(g->objs[idx], LV_EVENT_FOCUSED, NULL);
}

void lv_group_focus_obj(lv_obj_t * obj)
{
    lv_group_t * g = obj ? obj->group : NULL;
    if(g == NULL) return;
    for(uint32_t i = 0; i < g->obj_cnt; i++) {
        if(g->objs[i] == obj) focus_index(g, i);
    }
}

lv_obj_t * lv_group_get_focused(const lv_group_t * group)
{
    if(group == NULL || group->obj_cnt == 0) return NULL;
    return group->objs[group->focused];
}

void lv_group_focus_next(lv_group_t * group)
{
    /* Wraps around: with 3 objects and focus on 2, the next index is (2+1)%3 = 0. */
    if(group->obj_cnt) focus_index(group, (group->focused + 1) % group->obj_cnt);
}

void lv_group_focus_prev(lv_group_t * group)
{
    /* obj_cnt is added before subtracting so the unsigned index cannot underflow: focus 0 of 3
       gives (0+3-1)%3 = 2. */
    if(group->obj_cnt) focus_index(group, (group->focused + group->obj_cnt - 1) % group->obj_cnt);
}

lv_result_t lv_group_send_data(lv_group_t * group, uint32_t c)
{
    lv_obj_t * obj = lv_group_get_focused(group);
    /* With no group, or an empty one, the key is dropped and OK is returned. */
    if(obj == NULL) return LV_RESULT_OK;
    return lv_obj_send_event(obj, LV_EVENT_KEY, &c);
}

uint32_t lv_group_get_obj_count(lv_group_t * group) { return group->obj_cnt; }

/* Each lv_group_delete unlinks the current head, so the loop ends once the list is empty. */
void lv_group_core_deinit(void)
{
    while(group_head) lv_group_delete(group_head);
}
