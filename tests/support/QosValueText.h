#ifndef QEL_TESTS_SUPPORT_QOSVALUETEXT_H
#define QEL_TESTS_SUPPORT_QOSVALUETEXT_H

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "dds/qos/DataReaderQos.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PublisherQos.h"
#include "dds/qos/SaveContext.h"
#include "dds/qos/SubscriberQos.h"
#include "dds/qos/TopicQos.h"
#include "dds/xml_qos/XMLQos.h"

/* The element's value as the save handlers print it, every policy in full. */
inline std::string QosValueText_print(DDS_XMLQos *element)
{
    const DDS_XMLQosValue *value = DDS_XMLQos_value(element);
    if (value == nullptr) {
        return "no value";
    }
    char *text = nullptr;
    size_t length = 0;
    FILE *file = open_memstream(&text, &length);
    QELXMLSaveContext context = QEL_XML_SAVE_CONTEXT_INITIALIZER;
    context.file = file;
    switch (element->qosKind) {
    case DDS_XML_PARTICIPANT_QOS:
        DDS_DomainParticipantQos_save(&value->participant, nullptr, &context);
        break;
    case DDS_XML_TOPIC_QOS:
        DDS_TopicQos_save(&value->topic, nullptr, &context);
        break;
    case DDS_XML_PUBLISHER_QOS:
        DDS_PublisherQos_save(&value->publisher, nullptr, &context);
        break;
    case DDS_XML_SUBSCRIBER_QOS:
        DDS_SubscriberQos_save(&value->subscriber, nullptr, &context);
        break;
    case DDS_XML_DATAWRITER_QOS:
        DDS_DataWriterQos_save(&value->datawriter, nullptr, &context);
        break;
    case DDS_XML_DATAREADER_QOS:
        DDS_DataReaderQos_save(&value->datareader, nullptr, &context);
        break;
    default:
        fprintf(file, "factory %d %d", element->entityFactorySet, element->loggingSet);
        break;
    }
    fclose(file);
    std::string result = text != nullptr ? text : "";
    free(text);
    return result;
}

/* Walks both trees in document order; returns how many QoS elements were compared. */
inline int QosValueText_compareTrees(DDS_XMLObject *left, DDS_XMLObject *right)
{
    int compared = 0;
    DDS_XMLObject *l = QELXMLObject_getFirstChild(left);
    DDS_XMLObject *r = QELXMLObject_getFirstChild(right);
    for (; l != nullptr && r != nullptr; l = QELXMLObject_getNextSibling(l), r = QELXMLObject_getNextSibling(r)) {
        DDS_XMLQos *left = DDS_XMLQos_narrow(l);
        DDS_XMLQos *right = DDS_XMLQos_narrow(r);
        if (left != nullptr && right != nullptr) {
            EXPECT_EQ(QosValueText_print(left), QosValueText_print(right)) << QELXMLObject_getFullyQualifiedName(l);
            ++compared;
        }
        compared += QosValueText_compareTrees(l, r);
    }
    EXPECT_TRUE(l == nullptr && r == nullptr);
    return compared;
}

#endif
