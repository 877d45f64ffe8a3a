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
inline std::string QosRecordAgreement_compareStrings(const char *view, const char *record)
{
    if (view == nullptr || record == nullptr) {
        return view == record ? "" : "a string is missing";
    }
    if (strcmp(view, record) != 0) {
        return std::string("\"") + view + "\" against \"" + record + "\"";
    }
    return "";
}

inline std::string QosRecordAgreement_compareProperties(const DDS_PropertySeq *view, const DDS_PropertySeq *record)
{
    if (view->owned != record->owned || view->maximum != record->maximum || view->length != record->length ||
        view->magic != record->magic || view->absolute_maximum != record->absolute_maximum ||
        view->discontiguous_buffer != record->discontiguous_buffer) {
        return "property list fields differ";
    }
    for (DDS_UnsignedLong i = 0; i < view->length; ++i) {
        const DDS_Property_t &left = view->contiguous_buffer[i];
        const DDS_Property_t &right = record->contiguous_buffer[i];
        std::string why = QosRecordAgreement_compareStrings(left.name, right.name) +
                          QosRecordAgreement_compareStrings(left.value, right.value);
        if (!why.empty() || left.propagate != right.propagate) {
            return "property " + std::to_string(i) + ": " + (why.empty() ? "propagate" : why);
        }
    }
    return "";
}

inline std::string QosRecordAgreement_compare(int32_t kind, const void *view, const void *record)
{
    size_t size = DDS_XMLQos_kindQosSize(kind);
    const DDS_XMLQosPolicyPlace *property = DDS_XMLQos_policyPlace(kind, DDS_PROPERTY_QOS_POLICY_ID);
    const unsigned char *left = (const unsigned char *)view;
    const unsigned char *right = (const unsigned char *)record;
    for (size_t at = 0; at < size; at += sizeof(uint64_t)) {
        if (property != nullptr && at == property->offset) {
            std::string why =
                QosRecordAgreement_compareProperties(&((const DDS_PropertyQosPolicy *)(left + at))->value,
                                                     &((const DDS_PropertyQosPolicy *)(right + at))->value);
            if (!why.empty()) {
                return why;
            }
            at += property->size - sizeof(uint64_t);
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
    return "";
}

#endif
