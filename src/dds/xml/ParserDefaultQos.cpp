/* The library default QoS of every entity kind, kept by the parser for the profile lookups. */

#include <stddef.h>

#include "dds/xml/DDSXMLLog.h"
#include "dds/xml/ParserI.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

/* The three operations every entity QoS kind has, over an untyped value. */
struct DDS_XMLParserDefaultQosRow {
    size_t valueOffset;
    size_t flagOffset;
    DDS_ReturnCode_t (*initialize)(void *qos);
    DDS_ReturnCode_t (*getDefault)(void *qos);
    DDS_ReturnCode_t (*finalize)(void *qos);
    QELBool defaultFailureIsFatal;
};

/* Some kinds fill their defaults without a result: those always succeed. */
template <typename Q>
static DDS_ReturnCode_t DDS_XMLParser_callQosOperation(DDS_ReturnCode_t (*operation)(Q *), void *qos)
{
    return operation((Q *)qos);
}

template <typename Q>
static DDS_ReturnCode_t DDS_XMLParser_callQosOperation(void (*operation)(Q *), void *qos)
{
    operation((Q *)qos);
    return DDS_RETCODE_OK;
}

template <auto OPERATION>
static DDS_ReturnCode_t DDS_XMLParser_qosOperation(void *qos)
{
    return DDS_XMLParser_callQosOperation(OPERATION, qos);
}

#define DDS_XML_DEFAULT_QOS_ROW(TYPE, FIELD, FATAL)                                                          \
    {offsetof(DDS_XMLParser, FIELD), offsetof(DDS_XMLParser, FIELD##Initialized),                            \
     DDS_XMLParser_qosOperation<TYPE##_initialize>, DDS_XMLParser_qosOperation<TYPE##_get_defaultI>,           \
     DDS_XMLParser_qosOperation<TYPE##_finalize>, (FATAL)}

/* In the order they are made: the participant's defaults are the only ones whose failure is fatal. */
static const DDS_XMLParserDefaultQosRow DDS_XML_DEFAULT_QOS_TABLE[] = {
    DDS_XML_DEFAULT_QOS_ROW(DDS_DomainParticipantQos, defaultParticipantQos, QEL_TRUE),
    DDS_XML_DEFAULT_QOS_ROW(DDS_DomainParticipantFactoryQos, defaultFactoryQos, QEL_FALSE),
    DDS_XML_DEFAULT_QOS_ROW(DDS_TopicQos, defaultTopicQos, QEL_FALSE),
    DDS_XML_DEFAULT_QOS_ROW(DDS_PublisherQos, defaultPublisherQos, QEL_FALSE),
    DDS_XML_DEFAULT_QOS_ROW(DDS_SubscriberQos, defaultSubscriberQos, QEL_FALSE),
    DDS_XML_DEFAULT_QOS_ROW(DDS_DataWriterQos, defaultDataWriterQos, QEL_FALSE),
    DDS_XML_DEFAULT_QOS_ROW(DDS_DataReaderQos, defaultDataReaderQos, QEL_FALSE),
};

DDS_Boolean DDS_XMLParser_initializeDefaultQos(DDS_XMLParser *self)
{
    char *base = (char *)self;
    for (const DDS_XMLParserDefaultQosRow &row : DDS_XML_DEFAULT_QOS_TABLE) {
        void *qos = base + row.valueOffset;
        if (row.initialize(qos) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "default QoS");
            return DDS_BOOLEAN_FALSE;
        }
        *(QELBool *)(base + row.flagOffset) = QEL_TRUE;
        if (row.getDefault(qos) != DDS_RETCODE_OK && row.defaultFailureIsFatal) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "default QoS");
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_XMLParser_finalizeDefaultQos(DDS_XMLParser *self)
{
    char *base = (char *)self;
    for (const DDS_XMLParserDefaultQosRow &row : DDS_XML_DEFAULT_QOS_TABLE) {
        QELBool *initialized = (QELBool *)(base + row.flagOffset);
        if (*initialized) {
            row.finalize(base + row.valueOffset);
            *initialized = QEL_FALSE;
        }
    }
}
