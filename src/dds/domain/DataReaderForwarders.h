#ifndef QEL_DDS_DOMAIN_DATAREADERFORWARDERS_H
#define QEL_DDS_DOMAIN_DATAREADERFORWARDERS_H

struct PRESPsReaderListener;

/*
 * The tables the presentation layer reports a reader's events through: to
 * the reader's listener, or to its subscriber's (reader events with the
 * reader as the entity, and data on readers with the subscriber).
 */
const PRESPsReaderListener *DDS_DataReader_get_forwardersI(void);
const PRESPsReaderListener *DDS_Subscriber_get_forwardersI(void);

#endif
