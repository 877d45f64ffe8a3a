#ifndef QEL_DDS_DOMAIN_DATAWRITERFORWARDERS_H
#define QEL_DDS_DOMAIN_DATAWRITERFORWARDERS_H

#include "dds/infrastructure/Cookie.h"

struct PRESPsWriterListener;
struct PRESPsWriteCookie;

/* Lends the presentation cookie's octets to the DDS cookie without copying; true when the loan was refused. */
DDS_Boolean DDS_Cookie_from_presentation_cookieI(DDS_Cookie_t *self, const PRESPsWriteCookie *cookie);

/*
 * The tables the presentation layer reports a writer's statuses through: to
 * the writer's listener (every slot), or to its publisher's (the statuses
 * and replaced instances only). Callbacks always receive the writer.
 */
const PRESPsWriterListener *DDS_DataWriter_get_forwardersI(void);
const PRESPsWriterListener *DDS_Publisher_get_forwardersI(void);

#endif
