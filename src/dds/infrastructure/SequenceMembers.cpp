#include "dds/infrastructure/SequenceDefine.h"
#include "dds/infrastructure/String.h"

/* String elements: a new slot is NULL; copying a NULL string fails like an exhausted heap. */
static DDS_Boolean DDS_StringSeq_prepareElement(DDS_StringPtr *slot, const DDS_ElementAllocationParams_t *)
{
    *slot = nullptr;
    return DDS_BOOLEAN_TRUE;
}

static DDS_Boolean DDS_StringSeq_copyElement(DDS_StringPtr *target, const DDS_StringPtr *source)
{
    return DDS_String_replace(target, *source) != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

static void DDS_StringSeq_releaseElement(DDS_StringPtr *slot, const DDS_ElementDeallocationParams_t *)
{
    DDS_String_free(*slot);
    *slot = nullptr;
}

DDS_SEQUENCE_DEFINE(DDS_StringSeq, DDS_StringPtr, DDS_StringSeq_prepareElement, DDS_StringSeq_copyElement,
                    DDS_StringSeq_releaseElement)

DDS_SEQUENCE_DEFINE_PLAIN(DDS_OctetSeq, DDS_Octet)
DDS_SEQUENCE_DEFINE_PLAIN(DDS_ShortSeq, DDS_Short)
DDS_SEQUENCE_DEFINE_PLAIN(DDS_LongSeq, DDS_Long)
DDS_SEQUENCE_DEFINE_PLAIN(DDS_UnsignedLongSeq, DDS_UnsignedLong)
DDS_SEQUENCE_DEFINE_PLAIN(DDS_EncapsulationIdSeq, DDS_EncapsulationId_t)
DDS_SEQUENCE_DEFINE_PLAIN(DDS_DataRepresentationIdSeq, DDS_DataRepresentationId_t)
DDS_SEQUENCE_DEFINE_PLAIN(DDS_QosPolicyCountSeq, DDS_QosPolicyCount)
DDS_SEQUENCE_DEFINE_PLAIN(DDS_PublisherSeq, DDS_PublisherPtr)
DDS_SEQUENCE_DEFINE_PLAIN(DDS_SubscriberSeq, DDS_SubscriberPtr)
DDS_SEQUENCE_DEFINE_PLAIN(DDS_TopicSeq, DDS_TopicPtr)
DDS_SEQUENCE_DEFINE_PLAIN(DDS_DataWriterSeq, DDS_DataWriterPtr)
DDS_SEQUENCE_DEFINE_PLAIN(DDS_DataReaderSeq, DDS_DataReaderPtr)
