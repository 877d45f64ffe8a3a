#ifndef QEL_PRES_COMMON_RETURNCODE_H
#define QEL_PRES_COMMON_RETURNCODE_H

/*
 * Presentation status codes: 32-bit, through an optional out-parameter or as
 * a result; the DDS layer maps each to its return code.
 */
#define PRES_RETCODE_OK 0x20D1000
#define PRES_RETCODE_ERROR 0x20D1001
/* A condition that is not attached to the wait set. */
#define PRES_RETCODE_NOT_ATTACHED 0x20D100F

#endif
