#ifndef QEL_DDS_QOS_TRANSPORTSETTINGSCHECK_H
#define QEL_DDS_QOS_TRANSPORTSETTINGSCHECK_H

#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/PolicyHelpers.h"
#include "dds/qos/PolicyLog.h"
#include "osapi/Utility.h"

/* Logs one failed rule of setting i of a transport list as "value[i].<rule>". */
inline DDS_Boolean DDS_TransportSettings_failI(DDS_Long index, const char *rule)
{
    char field[64];
    QELOsapiUtility_snprintf(field, sizeof(field), "value[%d].%s", (int)index, rule);
    QELLog_log(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE, QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s,
               field);
    return DDS_BOOLEAN_FALSE;
}

/* The aliases of setting i must be present and not empty. */
inline DDS_Boolean DDS_TransportSettings_checkTransportsI(DDS_Long index, const DDS_StringSeq *transports)
{
    if (DDS_StringSeq_has_null_element(transports)) {
        return DDS_TransportSettings_failI(index, "transports (null string)");
    }
    if (DDS_StringSeq_has_empty_element(transports)) {
        return DDS_TransportSettings_failI(index, "transports (empty string)");
    }
    return DDS_BOOLEAN_TRUE;
}

inline DDS_Boolean DDS_TransportSettings_checkPortI(DDS_Long index, DDS_Long receivePort)
{
    return receivePort < 0 ? DDS_TransportSettings_failI(index, "receive_port<0") : DDS_BOOLEAN_TRUE;
}

/*
 * The part every settings copy shares: both records present and the aliases
 * copied, each failure logged under methodName (the public copy's name).
 */
template <typename SETTINGS>
DDS_Boolean DDS_TransportSettings_copyTransportsI(const char *methodName, SETTINGS *self, const SETTINGS *from)
{
    if (!DDS_QosPolicy_copy_arguments_validI(methodName, self, from, "from")) {
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_StringSeq_copy(&self->transports, &from->transports) == nullptr) {
        QELLog_logWithName(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE, QEL_LOG_LEVEL_ERROR, methodName,
                           DDS_LOG_COPY_FAILURE_s, "transports");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

/*
 * The lists of settings of the transport policies, walked through their
 * sequence's LENGTH and AT (get_length, get_reference) operations.
 */

/*
 * Equal lengths and every pair of settings the same by same (which reports
 * a difference itself when report is set); a length difference is reported
 * as the immutable "sequence length" under methodName.
 */
template <auto LENGTH, auto AT, typename SEQ, typename T>
DDS_Boolean DDS_TransportSettings_listsEqualI(const char *methodName, const SEQ *left, const SEQ *right,
                                              DDS_Boolean report,
                                              DDS_Boolean (*same)(const T *, const T *, DDS_Boolean report))
{
    /* The sequence getters take their sequence as writable; they do not change it. */
    SEQ *l = const_cast<SEQ *>(left);
    SEQ *r = const_cast<SEQ *>(right);
    const DDS_Long length = LENGTH(l);
    if (length != LENGTH(r)) {
        if (report) {
            QELLog_logWithName(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE, QEL_LOG_LEVEL_ERROR, methodName,
                               DDS_LOG_IMMUTABLE_POLICY_s, "sequence length");
        }
        return DDS_BOOLEAN_FALSE;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        if (!same(AT(l, i), AT(r, i), report)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

/* Every setting passes check (given its index, for the message); the first that fails ends the walk. */
template <auto LENGTH, auto AT, typename SEQ, typename T>
DDS_Boolean DDS_TransportSettings_allConsistentI(const SEQ *list, DDS_Boolean (*check)(DDS_Long index, T *setting))
{
    SEQ *settings = const_cast<SEQ *>(list);
    const DDS_Long length = LENGTH(settings);
    for (DDS_Long i = 0; i < length; ++i) {
        if (!check(i, AT(settings, i))) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

#endif
