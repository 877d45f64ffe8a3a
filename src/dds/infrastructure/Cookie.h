#ifndef QEL_DDS_INFRASTRUCTURE_COOKIE_H
#define QEL_DDS_INFRASTRUCTURE_COOKIE_H

#include "dds/infrastructure/Sequence.h"

struct DDS_Cookie_t {
    DDS_OctetSeq value;
};

#define DDS_COOKIE_DEFAULT {DDS_SEQUENCE_INITIALIZER}

DDS_Boolean DDS_Cookie_t_initialize(DDS_Cookie_t *self);
DDS_Boolean DDS_Cookie_t_finalize(DDS_Cookie_t *self);
DDS_Cookie_t *DDS_Cookie_t_copy(DDS_Cookie_t *self, const DDS_Cookie_t *src);
/* Type-support form; both flags are ignored. */
DDS_Boolean DDS_Cookie_initialize_ex(DDS_Cookie_t *self, DDS_Boolean allocatePointers, DDS_Boolean allocateMemory);

DDS_SEQUENCE_DECLARE(DDS_CookieSeq, DDS_Cookie_t);

#endif
