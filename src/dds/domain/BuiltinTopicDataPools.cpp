#include <stddef.h>

#include "cdr/TypeCode.h"
#include "dds/domain/BuiltinLogI.h"
#include "dds/domain/BuiltinTopicDataI.h"
#include "dds/domain/BuiltinTopicDataPlugin.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/LocatorFilter.h"
#include "dds/typecode/TypeCode.h"
#include "typeobject/TypeObjectFactory.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

/* What a row of a pool record's table makes: a buffer pool, a locator pool, or the TypeObject factory. */
enum PoolKind { POOL_BUFFERS, POOL_LOCATORS, POOL_TYPE_OBJECT_FACTORY };

/* One pool of a record, in the record's field order: its log name, member, buffer size (<= 0: none) and alignment. */
struct PoolRow {
    const char *name;
    size_t member;
    int32_t (*size)(const void *record);
    int32_t alignment;
    PoolKind kind;
};

template <typename Record, DDS_Long Record::*Limit>
int32_t octetsOf(const void *record)
{
    return ((const Record *)record)->*Limit;
}

/*
 * count elements of the given size, in 64 bits: a limit from the endpoint's properties may be any 32-bit value,
 * and the product in 32 bits would wrap to a smaller buffer that the transforms still take for the full count.
 * The clamped size, rounded up to the pool's alignment, is more than a pool buffer can be: the pool is refused.
 */
int32_t elementsSize(DDS_Long count, size_t element)
{
    if (count <= 0) {
        return 0;
    }
    const int64_t size = (int64_t)count * (int64_t)element;
    return size > INT32_MAX ? INT32_MAX : (int32_t)size;
}

template <typename Record, DDS_Long Record::*Limit>
int32_t pointersOf(const void *record)
{
    return elementsSize(((const Record *)record)->*Limit, sizeof(char *));
}

/* List length decides: count × (element + 2) + the string room. */
template <typename Record, typename Element, DDS_Long Record::*Count, DDS_Long Record::*Strings>
int32_t listOf(const void *record)
{
    const Record *r = (const Record *)record;
    const DDS_Long count = r->*Count;
    if (count <= 0) {
        return 0;
    }
    const int64_t size = (int64_t)count * ((int64_t)sizeof(Element) + 2) + (r->*Strings > 0 ? r->*Strings : 0);
    return size > INT32_MAX ? INT32_MAX : (int32_t)size;
}

template <int32_t Size>
int32_t fixedSize(const void *)
{
    return Size;
}

int32_t locatorsSize(const void *)
{
    return DDS_BUILTIN_TOPIC_DATA_POOL_LOCATOR_COUNT * (int32_t)sizeof(DDS_Locator_t);
}

/* The content-filter pools exist only with room for filter properties. */
int32_t contentFilterStrings(const void *record)
{
    return ((const DDS_SubscriptionBuiltinTopicDataPool *)record)->contentFilterPropertyMaxLength;
}

int32_t expressionParameters(const void *record)
{
    return contentFilterStrings(record) > 0
               ? DDS_BUILTIN_TOPIC_DATA_POOL_EXPRESSION_PARAMETER_COUNT * (int32_t)sizeof(char *)
               : 0;
}

int32_t locatorFilters(const void *record)
{
    const DDS_PublicationBuiltinTopicDataPool *r = (const DDS_PublicationBuiltinTopicDataPool *)record;
    if (r->locatorFilterSeqMaxLength <= 0) {
        return 0;
    }
    const int64_t element = (int64_t)sizeof(DDS_LocatorFilter_t);
    const int64_t size =
        (int64_t)r->locatorFilterSeqMaxLength *
        (element + (r->locatorFilterExpressionMaxLength > 0 ? r->locatorFilterExpressionMaxLength : 0) + 1);
    /*
     * In whole elements: the buffer is lent as that many elements, and the filters' conversion finds the room for
     * the expressions in the elements the filters leave unused.
     */
    const int64_t whole = (size + element - 1) / element * element;
    return whole > INT32_MAX ? (int32_t)(INT32_MAX / element * element) : (int32_t)whole;
}

int32_t locatorFilterLocators(const void *record)
{
    return ((const DDS_PublicationBuiltinTopicDataPool *)record)->locatorFilterSeqMaxLength > 0 ? locatorsSize(record)
                                                                                                : 0;
}

int32_t transportInfos(const void *record)
{
    return elementsSize(((const DDS_ParticipantBuiltinTopicDataPool *)record)->transportInfoListMaxLength,
                        sizeof(DDS_TransportInfo_t));
}

template <typename Record>
int32_t typeObjectLimit(const void *record)
{
    return ((const Record *)record)->typeObjectMaxDeserializedLength;
}

const int32_t kPointerAlignment = (int32_t)alignof(char *);

using Sub = DDS_SubscriptionBuiltinTopicDataPool;
using Pub = DDS_PublicationBuiltinTopicDataPool;
using Par = DDS_ParticipantBuiltinTopicDataPool;

/* The rows both endpoint records share, in the order they are set up. */
#define DDS_BUILTIN_ENDPOINT_POOL_ROWS(R)                                                                              \
    {"user data pool", offsetof(R, userDataPool), octetsOf<R, &R::userDataMaxLength>, 1, POOL_BUFFERS},                \
        {"group data pool", offsetof(R, groupDataPool), octetsOf<R, &R::groupDataMaxLength>, 1, POOL_BUFFERS},         \
        {"topic data pool", offsetof(R, topicDataPool), octetsOf<R, &R::topicDataMaxLength>, 1, POOL_BUFFERS},         \
        {"partition string ptr pool", offsetof(R, partitionPtrPool), pointersOf<R, &R::maxPartitions>,                 \
         kPointerAlignment, POOL_BUFFERS},                                                                             \
        {"partition strings pool", offsetof(R, partitionPool), octetsOf<R, &R::partitionMaxCumulativeLength>, 1,       \
         POOL_BUFFERS},                                                                                                \
        {"type code pool", offsetof(R, typeCodePool), octetsOf<R, &R::typeCodeMaxSerializedLength>, 4, POOL_BUFFERS},  \
        {"TypeObjectFactory", offsetof(R, typeObjectFactory), typeObjectLimit<R>, 0, POOL_TYPE_OBJECT_FACTORY},        \
        {"property pool", offsetof(R, propertyPool),                                                                   \
         listOf<R, DDS_Property_t, &R::propertyListMaxLength, &R::propertyStringMaxLength>, kPointerAlignment,         \
         POOL_BUFFERS},                                                                                                \
        {"data tag pool", offsetof(R, dataTagPool),                                                                    \
         listOf<R, DDS_Tag_t, &R::dataTagListMaxLength, &R::dataTagStringMaxLength>, kPointerAlignment, POOL_BUFFERS}, \
    {                                                                                                                  \
        "unicast locators pool", offsetof(R, unicastLocatorsPool), locatorsSize, kPointerAlignment, POOL_LOCATORS      \
    }

const PoolRow kSubscriptionPools[] = {
    DDS_BUILTIN_ENDPOINT_POOL_ROWS(Sub),
    {"multicast locators pool", offsetof(Sub, multicastLocatorsPool), locatorsSize, kPointerAlignment, POOL_LOCATORS},
    {"content filter property pool", offsetof(Sub, contentFilterTopicNamePool), contentFilterStrings, 1, POOL_BUFFERS},
    {"expression parameters ptr pool", offsetof(Sub, expressionParametersPtrPool), expressionParameters,
     kPointerAlignment, POOL_BUFFERS},
    {"subscription name pool", offsetof(Sub, subscriptionNamePool), fixedSize<DDS_BUILTIN_TOPIC_NAME_CAPACITY>, 1,
     POOL_BUFFERS},
    {"data representation pool", offsetof(Sub, dataRepresentationPool),
     fixedSize<4 * (int32_t)sizeof(DDS_DataRepresentationId_t)>, 2, POOL_BUFFERS},
};

const PoolRow kPublicationPools[] = {
    DDS_BUILTIN_ENDPOINT_POOL_ROWS(Pub),
    {"locator filter pool", offsetof(Pub, locatorFilterPool), locatorFilters, kPointerAlignment, POOL_BUFFERS},
    {"locator filter locators pool", offsetof(Pub, locatorFilterLocatorsPool), locatorFilterLocators, kPointerAlignment,
     POOL_LOCATORS},
    {"publication name pool", offsetof(Pub, publicationNamePool), fixedSize<DDS_BUILTIN_TOPIC_NAME_CAPACITY>, 1,
     POOL_BUFFERS},
    {"data representation pool", offsetof(Pub, dataRepresentationPool),
     fixedSize<(int32_t)sizeof(DDS_DataRepresentationId_t)>, 2, POOL_BUFFERS},
};

#undef DDS_BUILTIN_ENDPOINT_POOL_ROWS

const PoolRow kParticipantPools[] = {
    {"user data pool", offsetof(Par, userDataPool), octetsOf<Par, &Par::userDataMaxLength>, 1, POOL_BUFFERS},
    {"property pool", offsetof(Par, propertyPool),
     listOf<Par, DDS_Property_t, &Par::propertyListMaxLength, &Par::propertyStringMaxLength>, kPointerAlignment,
     POOL_BUFFERS},
    {"transport info pool", offsetof(Par, transportInfoPool), transportInfos, 4, POOL_BUFFERS},
    {"metatraffic unicast locators pool", offsetof(Par, metatrafficUnicastLocatorsPool), locatorsSize,
     kPointerAlignment, POOL_LOCATORS},
    {"metatraffic multicast locators pool", offsetof(Par, metatrafficMulticastLocatorsPool), locatorsSize,
     kPointerAlignment, POOL_LOCATORS},
    {"default unicast locators pool", offsetof(Par, defaultUnicastLocatorsPool), locatorsSize, kPointerAlignment,
     POOL_LOCATORS},
    {"participant name pool", offsetof(Par, participantNamePool), fixedSize<DDS_BUILTIN_TOPIC_NAME_CAPACITY>, 1,
     POOL_BUFFERS},
};

void **memberOf(void *record, const PoolRow &row)
{
    return (void **)((char *)record + row.member);
}

QELBool initializeLocators(void *buffer, void *)
{
    return DDS_LocatorArray_initializeI(buffer, DDS_BUILTIN_TOPIC_DATA_POOL_LOCATOR_COUNT);
}

void finalizeLocators(void *buffer, void *)
{
    DDS_LocatorArray_finalizeI(buffer, DDS_BUILTIN_TOPIC_DATA_POOL_LOCATOR_COUNT);
}

void finalizePools(void *record, const PoolRow *rows, size_t count)
{
    if (record == nullptr) {
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        void **member = memberOf(record, rows[i]);
        if (*member == nullptr) {
            continue;
        }
        if (rows[i].kind == POOL_TYPE_OBJECT_FACTORY) {
            QELCdrTypeObjectFactory_delete((QELCdrTypeObjectFactory *)*member);
        } else {
            REDAFastBufferPool_delete((REDAFastBufferPool *)*member);
        }
        *member = nullptr;
    }
}

/* The TypeObject factory of a record that has one, from its four TypeObject limits. */
template <typename Record>
QELCdrTypeObjectFactory *newTypeObjectFactory(void *record, const REDAFastBufferPoolProperty *property)
{
    const Record *r = (const Record *)record;
    return QELCdrTypeObjectFactory_new(r->typeObjectMaxSerializedLength, r->typeObjectMaxDeserializedLength,
                                       r->serializedTypeObjectDynamicAllocationThreshold,
                                       r->deserializedTypeObjectDynamicAllocationThreshold, property);
}

DDS_Boolean initializePools(void *record, const PoolRow *rows, size_t count,
                            const REDAFastBufferPoolGrowthProperty *growth,
                            QELCdrTypeObjectFactory *(*newFactory)(void *, const REDAFastBufferPoolProperty *))
{
    if (growth->maximal == 0) {
        return DDS_BOOLEAN_TRUE;
    }
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    property.growth = *growth;
    for (size_t i = 0; i < count; ++i) {
        const PoolRow &row = rows[i];
        const int32_t size = row.size(record);
        void **member = memberOf(record, row);
        if (row.kind == POOL_TYPE_OBJECT_FACTORY) {
            if (size == 0) {
                continue;
            }
            *member = newFactory(record, &property);
        } else if (size <= 0) {
            continue;
        } else if (row.kind == POOL_LOCATORS) {
            *member = REDAFastBufferPool_newWithNotification(size, row.alignment, initializeLocators, nullptr,
                                                             finalizeLocators, nullptr, &property);
        } else {
            *member = REDAFastBufferPool_new(size, row.alignment, &property);
        }
        if (*member == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_CREATE_s, row.name);
            finalizePools(record, rows, count);
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

/* A loaned contiguous buffer goes back to its pool; a sequence that owns its buffer keeps it. */
template <typename Seq, typename T>
void returnLoan(Seq *seq, REDAFastBufferPool *pool, T *(*buffer)(Seq *), DDS_Boolean (*owns)(Seq *),
                DDS_Boolean (*unloan)(Seq *))
{
    if (owns(seq)) {
        return;
    }
    T *loaned = buffer(seq);
    unloan(seq);
    if (loaned != nullptr && pool != nullptr) {
        REDAFastBufferPool_returnBuffer(pool, loaned);
    }
}

void returnOctets(DDS_OctetSeq *seq, REDAFastBufferPool *pool)
{
    returnLoan<DDS_OctetSeq, DDS_Octet>(seq, pool, DDS_OctetSeq_get_contiguous_bufferI, DDS_OctetSeq_has_ownership,
                                        DDS_OctetSeq_unloan);
}

void returnLocators(DDS_LocatorSeq *seq, REDAFastBufferPool *pool)
{
    returnLoan<DDS_LocatorSeq, DDS_Locator_t>(seq, pool, DDS_LocatorSeq_get_contiguous_bufferI,
                                              DDS_LocatorSeq_has_ownership, DDS_LocatorSeq_unloan);
}

void returnRepresentation(DDS_DataRepresentationQosPolicy *policy, REDAFastBufferPool *pool)
{
    returnLoan<DDS_DataRepresentationIdSeq, DDS_DataRepresentationId_t>(
        &policy->value, pool, DDS_DataRepresentationIdSeq_get_contiguous_bufferI,
        DDS_DataRepresentationIdSeq_has_ownership, DDS_DataRepresentationIdSeq_unloan);
}

void returnPartition(DDS_PartitionQosPolicy *partition, REDAFastBufferPool *pointers, REDAFastBufferPool *strings)
{
    DDS_StringSeq *seq = &partition->name;
    if (DDS_StringSeq_has_ownership(seq)) {
        return;
    }
    char **names = DDS_StringSeq_get_contiguous_bufferI(seq);
    /* The first name points at the start of the one string buffer all names share. */
    char *first = (names != nullptr && DDS_StringSeq_get_maximum(seq) > 0) ? names[0] : nullptr;
    DDS_StringSeq_unloan(seq);
    if (names != nullptr && pointers != nullptr) {
        REDAFastBufferPool_returnBuffer(pointers, names);
    }
    if (first != nullptr && strings != nullptr) {
        REDAFastBufferPool_returnBuffer(strings, first);
    }
}

void returnName(DDS_EntityNameQosPolicy *name, REDAFastBufferPool *pool)
{
    char **strings[] = {&name->name, &name->role_name};
    for (char **string : strings) {
        if (*string != nullptr && pool != nullptr) {
            REDAFastBufferPool_returnBuffer(pool, *string);
        }
        *string = nullptr;
    }
}

/* Type code: one in plain form (made from the TypeObject) is deleted, a pooled serialized one goes back. */
void returnTypes(DDS_TypeCode **typeCode, QELCdrTypeObject **typeObject, REDAFastBufferPool *typeCodePool,
                 QELCdrTypeObjectFactory *factory)
{
    if (*typeCode != nullptr) {
        if (!QELCdrTypeCode_isSerialized(*typeCode)) {
            DDS_TCError ex = DDS_TC_ERROR_NONE;
            DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), *typeCode, &ex);
        } else if (typeCodePool != nullptr) {
            REDAFastBufferPool_returnBuffer(typeCodePool, *typeCode);
        }
        *typeCode = nullptr;
    }
    if (*typeObject != nullptr) {
        QELCdrTypeObjectFactory_deleteTypeObject(factory, *typeObject);
        *typeObject = nullptr;
    }
}

/* The buffers a publication and a subscription borrow alike; each pool is independent, so the order is free. */
template <typename Sample, typename Pool>
void returnEndpointBuffers(Sample *sample, Pool *pool)
{
    returnOctets(&sample->user_data.value, pool->userDataPool);
    returnOctets(&sample->group_data.value, pool->groupDataPool);
    returnOctets(&sample->topic_data.value, pool->topicDataPool);
    returnPartition(&sample->partition, pool->partitionPtrPool, pool->partitionPool);
    if (pool->propertyPool != nullptr) {
        DDS_PropertySeq_finalize_loan_from_pool(&sample->property.value, pool->propertyPool);
    }
    if (pool->dataTagPool != nullptr) {
        DDS_TagSeq_finalize_loan_from_pool(&sample->data_tags.tags, pool->dataTagPool);
    }
    returnLocators(&sample->unicast_locators, pool->unicastLocatorsPool);
    returnRepresentation(&sample->representation, pool->dataRepresentationPool);
    returnTypes(&sample->type_code, &sample->type_object, pool->typeCodePool, pool->typeObjectFactory);
}

} // namespace

DDS_Boolean DDS_SubscriptionBuiltinTopicDataPlugin_initializePool(DDS_SubscriptionBuiltinTopicDataPool *self,
                                                                  const REDAFastBufferPoolGrowthProperty *growth)
{
    return initializePools(self, kSubscriptionPools, sizeof(kSubscriptionPools) / sizeof(kSubscriptionPools[0]), growth,
                           newTypeObjectFactory<Sub>);
}

DDS_Boolean DDS_PublicationBuiltinTopicDataPlugin_initializePool(DDS_PublicationBuiltinTopicDataPool *self,
                                                                 const REDAFastBufferPoolGrowthProperty *growth)
{
    return initializePools(self, kPublicationPools, sizeof(kPublicationPools) / sizeof(kPublicationPools[0]), growth,
                           newTypeObjectFactory<Pub>);
}

DDS_Boolean DDS_ParticipantBuiltinTopicDataPlugin_initializePool(DDS_ParticipantBuiltinTopicDataPool *self,
                                                                 const REDAFastBufferPoolGrowthProperty *growth)
{
    return initializePools(self, kParticipantPools, sizeof(kParticipantPools) / sizeof(kParticipantPools[0]), growth,
                           nullptr);
}

void DDS_SubscriptionBuiltinTopicDataPlugin_finalizePool(DDS_SubscriptionBuiltinTopicDataPool *self)
{
    finalizePools(self, kSubscriptionPools, sizeof(kSubscriptionPools) / sizeof(kSubscriptionPools[0]));
}

void DDS_PublicationBuiltinTopicDataPlugin_finalizePool(DDS_PublicationBuiltinTopicDataPool *self)
{
    finalizePools(self, kPublicationPools, sizeof(kPublicationPools) / sizeof(kPublicationPools[0]));
}

void DDS_ParticipantBuiltinTopicDataPlugin_finalizePool(DDS_ParticipantBuiltinTopicDataPool *self)
{
    finalizePools(self, kParticipantPools, sizeof(kParticipantPools) / sizeof(kParticipantPools[0]));
}

void DDS_SubscriptionBuiltinTopicDataPlugin_returnSampleBuffersI(DDS_SubscriptionBuiltinTopicData *sample,
                                                                 DDS_SubscriptionBuiltinTopicDataPool *pool)
{
    if (pool == nullptr) {
        return;
    }
    returnEndpointBuffers(sample, pool);
    returnLocators(&sample->multicast_locators, pool->multicastLocatorsPool);
    DDS_ContentFilterProperty_t *filter = &sample->content_filter_property;
    returnLoan<DDS_StringSeq, DDS_StringPtr>(&filter->expression_parameters, pool->expressionParametersPtrPool,
                                             DDS_StringSeq_get_contiguous_bufferI, DDS_StringSeq_has_ownership,
                                             DDS_StringSeq_unloan);
    if (filter->content_filter_topic_name != nullptr) {
        /* One buffer holds all four filter strings. */
        if (pool->contentFilterTopicNamePool != nullptr) {
            REDAFastBufferPool_returnBuffer(pool->contentFilterTopicNamePool, filter->content_filter_topic_name);
        }
        filter->content_filter_topic_name = nullptr;
        filter->related_topic_name = nullptr;
        filter->filter_class_name = nullptr;
        filter->filter_expression = nullptr;
    }
    returnName(&sample->subscription_name, pool->subscriptionNamePool);
}

void DDS_PublicationBuiltinTopicDataPlugin_returnSampleBuffersI(DDS_PublicationBuiltinTopicData *sample,
                                                                DDS_PublicationBuiltinTopicDataPool *pool)
{
    if (pool == nullptr) {
        return;
    }
    returnEndpointBuffers(sample, pool);
    DDS_LocatorFilterSeq *filters = &sample->locator_filter.locator_filters;
    if (!DDS_LocatorFilterSeq_has_ownership(filters)) {
        for (DDS_Long i = 0; i < DDS_LocatorFilterSeq_get_length(filters); ++i) {
            returnLocators(&DDS_LocatorFilterSeq_get_reference(filters, i)->locators, pool->locatorFilterLocatorsPool);
        }
        returnLoan<DDS_LocatorFilterSeq, DDS_LocatorFilter_t>(
            filters, pool->locatorFilterPool, DDS_LocatorFilterSeq_get_contiguous_bufferI,
            DDS_LocatorFilterSeq_has_ownership, DDS_LocatorFilterSeq_unloan);
    }
    returnName(&sample->publication_name, pool->publicationNamePool);
}

void DDS_ParticipantBuiltinTopicDataPlugin_returnSampleBuffersI(DDS_ParticipantBuiltinTopicData *sample,
                                                                DDS_ParticipantBuiltinTopicDataPool *pool)
{
    /* A sample transformed without a pool record borrowed nothing. */
    if (pool == nullptr) {
        return;
    }
    returnOctets(&sample->user_data.value, pool->userDataPool);
    DDS_PropertySeq *properties = &sample->property.value;
    if (!DDS_PropertySeq_has_ownership(properties)) {
        /* The participant transform duplicates the property strings on the heap. */
        for (DDS_Long i = 0; i < DDS_PropertySeq_get_length(properties); ++i) {
            DDS_Property_t *property = DDS_PropertySeq_get_reference(properties, i);
            DDS_BuiltinTopicData_free_stringI(&property->name);
            DDS_BuiltinTopicData_free_stringI(&property->value);
        }
        returnLoan<DDS_PropertySeq, DDS_Property_t>(properties, pool->propertyPool,
                                                    DDS_PropertySeq_get_contiguous_bufferI,
                                                    DDS_PropertySeq_has_ownership, DDS_PropertySeq_unloan);
    }
    returnLocators(&sample->metatraffic_unicast_locators, pool->metatrafficUnicastLocatorsPool);
    returnLocators(&sample->metatraffic_multicast_locators, pool->metatrafficMulticastLocatorsPool);
    returnLocators(&sample->default_unicast_locators, pool->defaultUnicastLocatorsPool);
    returnLoan<DDS_TransportInfoSeq, DDS_TransportInfo_t>(
        &sample->transport_info, pool->transportInfoPool, DDS_TransportInfoSeq_get_contiguous_bufferI,
        DDS_TransportInfoSeq_has_ownership, DDS_TransportInfoSeq_unloan);
    returnName(&sample->participant_name, pool->participantNamePool);
}
