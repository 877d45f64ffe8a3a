#ifndef QEL_DDS_DOMAIN_PARTICIPANTLOGI_H
#define QEL_DDS_DOMAIN_PARTICIPANTLOGI_H

#include "dds/infrastructure/DDSLogMessages.h"
#include "log/CommonMessages.h"
#include "log/Log.h"

/*
 * Log records of the participant and its parts: X(NAME, code, format). Records
 * whose text the shared registers already hold (log/CommonMessages.h,
 * dds/infrastructure/DDSLogMessages.h) are used from there; the others take
 * the next free code of 0x20f1c00..0x20f1cff. A test keeps the codes unique.
 */
#define DDS_PARTICIPANT_LOG_LIST(X) \
    X(DDS_PARTICIPANT_LOG_INSTALL_TRANSPORT_s, 0x20f1c00u, "!install transport plugin aliases = %s\n")

DDS_PARTICIPANT_LOG_LIST(QEL_LOG_MESSAGE_DECLARE)

#endif
