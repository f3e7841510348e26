/* Memory helpers (the C library's heap). */
#ifndef LV_MEM_H
#define LV_MEM_H

#include "lv_types.h"

void * lv_malloc(size_t size);
/* Like lv_malloc, but every byte is zero. */
void * lv_malloc_zeroed(size_t size);
void * lv_realloc(void * data, size_t new_size);
void lv_free(void * data);
void lv_memcpy(void * dst, const void * src, size_t len);
void lv_memset(void * dst, uint8_t v, size_t len);
void lv_memzero(void * dst, size_t len);
/* The caller owns the copy and releases it with lv_free. */
char * lv_strdup(const char * src);

#endif
