#ifndef QEL_OSAPI_TYPES_H
#define QEL_OSAPI_TYPES_H

#include <stddef.h>
#include <stdint.h>

/* 32-bit boolean result of core functions: 1 success or true, 0 failure or false. */
typedef int32_t QELBool;
#define QEL_TRUE ((QELBool)1)
#define QEL_FALSE ((QELBool)0)

#endif
