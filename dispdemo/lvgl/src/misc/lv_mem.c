/* Memory helpers over the C library's heap. */
#include "lv_mem.h"

#include <stdlib.h>
#include <string.h>

void * lv_malloc(size_t size)
{
    /* A zero size is raised to 1 byte, so a successful call never returns NULL for size 0. */
    return malloc(size ? size : 1);
}

void * lv_malloc_zeroed(size_t size)
{
    return calloc(1, size ? size : 1);
}

void * lv_realloc(void * data, size_t new_size)
{
    /* A new size of 0 shrinks the block to 1 byte instead of freeing it. */
    return realloc(data, new_size ? new_size : 1);
}

void lv_free(void * data)
{
    free(data);
}

void lv_memcpy(void * dst, const void * src, size_t len)
{
    memcpy(dst, src, len);
}

void lv_memset(void * dst, uint8_t v, size_t len)
{
    memset(dst, v, len);
}

void lv_memzero(void * dst, size_t len)
{
    memset(dst, 0, len);
}

char * lv_strdup(const char * src)
{
    size_t len = strlen(src) + 1;
    char * copy = lv_malloc(len);
    /* Returns NULL when allocation fails; the copy includes the terminator. */
    if(copy) memcpy(copy, src, len);
    return copy;
}
