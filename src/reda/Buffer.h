#ifndef QEL_REDA_BUFFER_H
#define QEL_REDA_BUFFER_H

#include <stdint.h>

/* A length and a pointer: one element of a gather list, or a text buffer. */
struct REDABuffer {
    int32_t length;
    char *pointer;
};

#endif
