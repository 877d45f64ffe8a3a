#ifndef QEL_DDS_DOMAIN_DATAWRITERFORWARDERS_H
#define QEL_DDS_DOMAIN_DATAWRITERFORWARDERS_H

struct PRESPsWriterListener;

/*
 * The tables the presentation layer reports a writer's statuses through: to
 * the writer's listener (every slot), or to its publisher's (the statuses
 * and replaced instances only). Callbacks always receive the writer.
 */
const PRESPsWriterListener *DDS_DataWriter_get_forwardersI(void);
const PRESPsWriterListener *DDS_Publisher_get_forwardersI(void);

#endif
