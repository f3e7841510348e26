/* Internals of groups shared with lv_init. */
#ifndef LV_GROUP_PRIVATE_H
#define LV_GROUP_PRIVATE_H

#include "lv_group.h"

/* Delete every group. */
void lv_group_core_deinit(void);

#endif
