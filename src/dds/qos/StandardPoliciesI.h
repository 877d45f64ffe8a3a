#ifndef QEL_DDS_QOS_STANDARDPOLICIESI_H
#define QEL_DDS_QOS_STANDARDPOLICIESI_H

/* Shared pieces of the standard policy sources. */
#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/qos/PolicyHelpers.h"
#include "dds/qos/StandardPolicies.h"

/* Writes a whole policy element unless it equals the base. */
#define DDS_QOS_SAVE_POLICY(ELEMENT, SELF, BASE, EQUALS, FIELDS, CONTEXT)                                  \
    do {                                                                                                   \
        if ((BASE) != nullptr && EQUALS((SELF), (BASE))) {                                                 \
            return;                                                                                        \
        }                                                                                                  \
        DDS_QosPolicy_saveElementI((ELEMENT), (SELF), nullptr, (FIELDS), DDS_QOS_COUNT_OF(FIELDS), (CONTEXT)); \
    } while (0)

/* The same from the policy's row: its element and its fields. */
#define DDS_QOS_SAVE_POLICY_ROW(ROW, SELF, BASE, EQUALS, CONTEXT)                                          \
    do {                                                                                                   \
        if ((BASE) != nullptr && EQUALS((SELF), (BASE))) {                                                 \
            return;                                                                                        \
        }                                                                                                  \
        DDS_QosPolicy_saveElementI((ROW).tag, (SELF), nullptr, (ROW).fields, (ROW).fieldCount, (CONTEXT)); \
    } while (0)

/* Boolean word of the core forms from a one-octet boolean, and back. */
inline int32_t DDSStandardPolicy_toWord(DDS_Boolean value)
{
    return value ? 1 : 0;
}

inline DDS_Boolean DDSStandardPolicy_fromWord(int32_t value)
{
    return value ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

#endif
