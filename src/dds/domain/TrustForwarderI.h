#ifndef QEL_DDS_DOMAIN_TRUSTFORWARDERI_H
#define QEL_DDS_DOMAIN_TRUSTFORWARDERI_H

#include "dds/domain/TrustForwarders.h"

/*
 * What every forwarder does around its suite call: find the suite (none: the
 * result is failure without a call), zero the exception, and log a false
 * result with the forwarder's name and the suite operation's.
 */
template <typename Call>
QELBool DDS_TrustForwarder_callBoolean(PRESParticipant *participant, const char *function, const char *operation,
                                       bool remote, Call call)
{
    TrustPluginSuite *suite = DDS_DomainParticipantTrustPlugins_getSuiteOfPresentationI(participant);
    if (suite == nullptr) {
        return QEL_FALSE;
    }
    DDS_SecurityException ex = {};
    if (call(suite, &ex)) {
        return QEL_TRUE;
    }
    if (remote) {
        DDS_DomainParticipantTrustPlugins_logRemoteException(ex.message, function, operation);
    } else {
        DDS_DomainParticipantTrustPlugins_logException(ex.message, function, operation);
    }
    return QEL_FALSE;
}

/* The same for an operation that gives a handle, 0 meaning failure. */
template <typename Call>
PRESSecurityHandle DDS_TrustForwarder_callHandle(PRESParticipant *participant, const char *function,
                                                 const char *operation, Call call)
{
    TrustPluginSuite *suite = DDS_DomainParticipantTrustPlugins_getSuiteOfPresentationI(participant);
    if (suite == nullptr) {
        return nullptr;
    }
    DDS_SecurityException ex = {};
    PRESSecurityHandle handle = call(suite, &ex);
    if (handle == nullptr) {
        DDS_DomainParticipantTrustPlugins_logException(ex.message, function, operation);
    }
    return handle;
}

/* Entity ids the forwarders address messages with: a participant, the stateless and the volatile secure writer. */
#define DDS_TRUST_FORWARDER_PARTICIPANT_OBJECT_ID 0x000001C1u
#define DDS_TRUST_FORWARDER_STATELESS_WRITER_OBJECT_ID 0x000201C3u
#define DDS_TRUST_FORWARDER_VOLATILE_SECURE_WRITER_OBJECT_ID 0xFF0202C3u

/* The tokens of a tokens message (a generic-message sample); null for none. */
DDS_DataHolderSeq *DDS_TrustForwarder_tokensOf(const void *tokenMessage);

/* The local participant's GUID with the given entity id, in network byte order. */
void DDS_TrustForwarder_localGuid(PRESParticipant *participant, uint32_t objectId, DDS_GUID_t *out);

#endif
