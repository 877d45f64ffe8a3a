#ifndef QEL_DDS_DOMAIN_TRUSTPLUGINSLOGI_H
#define QEL_DDS_DOMAIN_TRUSTPLUGINSLOGI_H

#include "dds/infrastructure/DDSLogMessages.h"
#include "log/CommonMessages.h"
#include "log/Log.h"

/*
 * Log records of the trust plug-ins glue: X(NAME, code, format). Records whose
 * text the shared registers already hold are used from there; the others take
 * the next free code of 0x20f1e00..0x20f1e7f. A test keeps the codes unique.
 * No record here ever prints a token, a shared secret or a credential.
 */
#define DDS_TRUST_LOG_LIST(X)                                                                    \
    X(DDS_TRUST_LOG_FUNCTION_POINTER_NULL_s, 0x20f1e00u, "function pointer %s is set to NULL\n") \
    X(DDS_TRUST_LOG_SECURITY_FUNCTION_FAILURE_s, 0x20f1e01u, "!security function %s\n")          \
    X(DDS_TRUST_LOG_INCONSISTENT_RESULTS_ss, 0x20f1e02u, "inconsistent results: %s and %s\n")

DDS_TRUST_LOG_LIST(QEL_LOG_MESSAGE_DECLARE)

#endif
