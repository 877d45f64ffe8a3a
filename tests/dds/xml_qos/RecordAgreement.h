#ifndef QEL_TESTS_DDS_XML_QOS_RECORDAGREEMENT_H
#define QEL_TESTS_DDS_XML_QOS_RECORDAGREEMENT_H

#include <stdint.h>
#include <string.h>

#include <string>

#include "dds/qos/PropertyQosPolicy.h"
#include "dds/qos/QosPolicyId.h"
#include "dds/xml_qos/ModificationCopy.h"
#include "dds/xml_qos/XMLQosInternal.h"

/*
 * Whether a view of a frozen element and the record made again from it hold
 * the same value. They are the same bytes but where the view reads storage
 * it shares (a string of the library's own, a property list kept with the
 * lists it begins with) and the record owns a copy of it: the copy must read
 * exactly the same. Empty when they agree, else what differs.
 */
/* A list's elements as text: what a reader of it sees, whatever storage holds it. */
inline std::string QosRecordAgreement_listText(const DDS_PropertySeq *list)
{
    std::string text;
    for (DDS_UnsignedLong i = 0; i < list->length; ++i) {
        const DDS_Property_t &element = list->contiguous_buffer[i];
        text += std::string(element.name != nullptr ? element.name : "(null)") + "=" +
                (element.value != nullptr ? element.value : "(null)") + (element.propagate ? "!" : "") + "\n";
    }
    return text;
}

/*
 * What a view showed, kept past the view: its bytes, and the text of its
 * property list, whose storage the element may let go once it is given its
 * record back.
 */
struct QosViewSnapshot {
    int32_t kind;
    std::string bytes;
    std::string properties;
};

inline QosViewSnapshot QosRecordAgreement_snapshot(int32_t kind, const void *view)
{
    const DDS_XMLQosPolicyPlace *place = DDS_XMLQos_policyPlace(kind, DDS_PROPERTY_QOS_POLICY_ID);
    QosViewSnapshot snapshot = {kind, std::string((const char *)view, DDS_XMLQos_kindQosSize(kind)), ""};
    if (place != nullptr) {
        snapshot.properties = QosRecordAgreement_listText(
            &((const DDS_PropertyQosPolicy *)(const void *)((const unsigned char *)view + place->offset))->value);
    }
    return snapshot;
}

inline std::string QosRecordAgreement_compare(const QosViewSnapshot &snapshot, const void *record)
{
    size_t size = snapshot.bytes.size();
    const DDS_XMLQosPolicyPlace *property = DDS_XMLQos_policyPlace(snapshot.kind, DDS_PROPERTY_QOS_POLICY_ID);
    const unsigned char *left = (const unsigned char *)snapshot.bytes.data();
    const unsigned char *right = (const unsigned char *)record;
    for (size_t at = 0; at < size; at += sizeof(uint64_t)) {
        if (property != nullptr && at == property->offset + offsetof(DDS_PropertySeq, contiguous_buffer)) {
            /* The elements are compared by what they read. */
            continue;
        }
        if (memcmp(left + at, right + at, sizeof(uint64_t)) == 0) {
            continue;
        }
        const char *shared = nullptr;
        const char *owned = nullptr;
        memcpy((void *)&shared, left + at, sizeof(shared));
        memcpy((void *)&owned, right + at, sizeof(owned));
        if (shared != nullptr && DDS_XMLQos_isLibraryConstantString(shared) && owned != nullptr &&
            strcmp(shared, owned) == 0) {
            continue;
        }
        return "bytes differ at " + std::to_string(at);
    }
    if (property != nullptr) {
        std::string held = QosRecordAgreement_listText(
            &((const DDS_PropertyQosPolicy *)(const void *)(right + property->offset))->value);
        if (held != snapshot.properties) {
            return "property lists differ: " + snapshot.properties + " against " + held;
        }
    }
    return "";
}

#endif
