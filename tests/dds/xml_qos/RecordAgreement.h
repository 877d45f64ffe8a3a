#ifndef QEL_TESTS_DDS_XML_QOS_RECORDAGREEMENT_H
#define QEL_TESTS_DDS_XML_QOS_RECORDAGREEMENT_H

#include <stdint.h>
#include <string.h>

#include <string>

#include "dds/infrastructure/Sequence.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/qos/QosPolicyId.h"
#include "dds/xml_qos/FrozenDefaultLists.h"
#include "dds/xml_qos/ModificationCopy.h"
#include "dds/xml_qos/XMLQosI.h"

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

/*
 * Whether the word at is the storage of a list the view reads from the
 * defaults, the record holding its own copy of exactly that list.
 */
inline bool QosRecordAgreement_readsDefaultList(int32_t kind, size_t at, const unsigned char *view,
                                                const unsigned char *record)
{
    uint32_t count = 0;
    const DDS_XMLQosDefaultList *lists = DDS_XMLQos_defaultLists(kind, &count);
    const unsigned char *defaults = (const unsigned char *)DDS_XMLQos_libraryDefaultQos(kind);
    for (uint32_t i = 0; i < count; ++i) {
        const DDS_XMLQosDefaultList &list = lists[i];
        if (at != list.offset + offsetof(DDS_StringSeq, contiguous_buffer)) {
            continue;
        }
        const void *storage = DDS_XMLQosDefaultList_storage(defaults + list.offset);
        return storage != nullptr && DDS_XMLQosDefaultList_storage(view + list.offset) == storage &&
               list.sameAsDefaults(record + list.offset, defaults + list.offset);
    }
    return false;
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
        if (QosRecordAgreement_readsDefaultList(snapshot.kind, at, left, right)) {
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

/*
 * Whether bytes read at a position agree with a view's: the same bytes,
 * but for the word naming the property list's elements, which each view
 * puts together where it can (the lists themselves are compared whole).
 */
inline std::string QosRecordAgreement_compareRange(int32_t kind, const char *view, const unsigned char *range,
                                                   size_t at, size_t length)
{
    const DDS_XMLQosPolicyPlace *property = DDS_XMLQos_policyPlace(kind, DDS_PROPERTY_QOS_POLICY_ID);
    size_t elements = property != nullptr ? property->offset + offsetof(DDS_PropertySeq, contiguous_buffer) : SIZE_MAX;
    for (size_t i = 0; i < length; ++i) {
        if (at + i >= elements && at + i < elements + sizeof(void *)) {
            continue;
        }
        if ((unsigned char)view[at + i] != range[i]) {
            return "byte " + std::to_string(at + i) + " differs";
        }
    }
    return "";
}

#endif
