#ifndef QEL_DDS_XML_PARSER_H
#define QEL_DDS_XML_PARSER_H

#include "dds/infrastructure/Types.h"
#include "dds/qos/DataReaderQos.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/DomainParticipantFactoryQos.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PublisherQos.h"
#include "dds/qos/SubscriberQos.h"
#include "dds/qos/TopicQos.h"
#include "dds/xml/Object.h"
#include "dds/xml/TypeDefinition.h"
#include "xml/Parser.h"

struct DDS_XMLFileInfoList;

/* Type-definition classes in the class list: types ... const, then include. */
#define DDS_XML_PARSER_TYPE_CLASS_COUNT 11

/*
 * The DDS front end of the generic parser: registers the element classes of
 * the DDS configuration documents, validates every document against the
 * compiled-in QoS profile DTD unless told otherwise, and merges the
 * documents into one tree under a single <dds> root. It does not own the
 * trees it returns (see DDS_XMLParser_freeDOM).
 */
struct DDS_XMLParser {
    QELXMLParser base;
    DDS_XMLExtensionClass *typeClasses[DDS_XML_PARSER_TYPE_CLASS_COUNT + 1]; /* NULL-terminated */
    /* [0]: directory of the file being parsed (separator kept) or NULL; [1]: always NULL. */
    char *includeDirectories[2];
    DDS_XMLFileInfoList *fileInfoList;
    DDS_XMLTypeDefinitionContext typeContext;
    /*
     * The library defaults of each kind, never changed once made: what the
     * profile lookups give when a profile and its bases define no element of
     * a kind. Each flag tells that its value was initialized.
     */
    DDS_DomainParticipantFactoryQos defaultFactoryQos;
    QELBool defaultFactoryQosInitialized;
    DDS_DomainParticipantQos defaultParticipantQos;
    QELBool defaultParticipantQosInitialized;
    DDS_TopicQos defaultTopicQos;
    QELBool defaultTopicQosInitialized;
    DDS_PublisherQos defaultPublisherQos;
    QELBool defaultPublisherQosInitialized;
    DDS_SubscriberQos defaultSubscriberQos;
    QELBool defaultSubscriberQosInitialized;
    DDS_DataWriterQos defaultDataWriterQos;
    QELBool defaultDataWriterQosInitialized;
    DDS_DataReaderQos defaultDataReaderQos;
    QELBool defaultDataReaderQosInitialized;
    DDS_Boolean ignoreDefaultMarks;
};

DDS_XMLParser *DDS_XMLParser_new(DDS_Boolean ignoreDefaultMarks);
void DDS_XMLParser_delete(DDS_XMLParser *self);
DDS_Boolean DDS_XMLParser_initialize(DDS_XMLParser *self, DDS_Boolean ignoreDefaultMarks);
void DDS_XMLParser_finalize(DDS_XMLParser *self);

DDS_Boolean DDS_XMLParser_register_builtin_extensions(DDS_XMLParser *self);
void DDS_XMLParser_unregister_builtin_extensions(DDS_XMLParser *self);

/*
 * dtdPieceCount 0 selects the compiled-in QoS profile DTD. root: the <dds>
 * object of an earlier parse to merge into, or NULL for a new tree.
 * Returns the root, or NULL on failure.
 */
DDS_XMLObject *DDS_XMLParser_parse_from_file(DDS_XMLParser *self, const char *const *dtdPieces, int dtdPieceCount,
                                             const char *fileName, DDS_XMLObject *root);
/* The text pieces together form one document. */
DDS_XMLObject *DDS_XMLParser_parse_from_string(DDS_XMLParser *self, const char *const *dtdPieces,
                                               int dtdPieceCount, const char *const *strings, int stringCount,
                                               DDS_XMLObject *root);
/* A document recorded as its parse's events (see QELXMLParser_parseFromEvents). */
DDS_XMLObject *DDS_XMLParser_parse_from_events(DDS_XMLParser *self, const char *events, size_t length,
                                               DDS_XMLObject *root);
void DDS_XMLParser_freeDOM(DDS_XMLParser *self, DDS_XMLObject *root);
/* `version` of the last document's root element, or NULL; valid until the next parse. */
const char *DDS_XMLParser_get_last_xml_version(DDS_XMLParser *self);

#endif
