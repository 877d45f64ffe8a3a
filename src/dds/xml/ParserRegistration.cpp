/* The element classes of the DDS configuration documents, created and registered from one table. */

#include <string.h>

#include "dds/xml/DDSXMLLog.h"
#include "dds/xml/DataReader.h"
#include "dds/xml/DataWriter.h"
#include "dds/xml/Dds.h"
#include "dds/xml/Domain.h"
#include "dds/xml/Include.h"
#include "dds/xml/Library.h"
#include "dds/xml/Parser.h"
#include "dds/xml/Participant.h"
#include "dds/xml/Publisher.h"
#include "dds/xml/QosProfilePlugin.h"
#include "dds/xml/RegisterType.h"
#include "dds/xml/Subscriber.h"
#include "dds/xml/Topic.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

/* Where a class's handlers come from. */
enum DDS_XMLClassSource {
    DDS_XML_CLASS_OWN,          /* the handlers of this module, in the row */
    DDS_XML_CLASS_QOS_ELEMENT,  /* the QoS profile engine's QoS element handlers */
    DDS_XML_CLASS_QOS_PROFILE,  /* the QoS profile engine's <qos_profile> handlers */
    DDS_XML_CLASS_FACTORY_QOS,  /* the QoS profile engine's <participant_factory_qos> handlers */
    DDS_XML_CLASS_TYPE          /* a type-definition element: the row's type tag */
};

/* What a class's user data is. */
enum DDS_XMLClassUserData {
    DDS_XML_USER_DATA_NONE,
    DDS_XML_USER_DATA_PARSER,
    DDS_XML_USER_DATA_TYPE_CONTEXT
};

struct DDS_XMLClassRow {
    const char *tag;
    QELBool reopen;
    QELBool root;
    DDS_XMLClassUserData userData;
    DDS_XMLClassSource source;
    DDS_XMLElementHandlers handlers; /* DDS_XML_CLASS_OWN only */
    int typeTag;                     /* DDS_XML_CLASS_TYPE only */
    int typeListIndex;               /* place in the type-definition class list, or -1 */
    const char *description;         /* NULL: the failure is printed with the tag instead */
};

#define DDS_XML_NO_HANDLERS {nullptr, nullptr, nullptr, nullptr, nullptr}
#define DDS_XML_OWN(start, end, create, remove, save) \
    DDS_XML_CLASS_OWN, {(start), (end), (create), (remove), (save)}, -1

static const DDS_XMLClassRow DDS_XML_CLASS_TABLE[] = {
    {"dds", QEL_FALSE, QEL_TRUE, DDS_XML_USER_DATA_NONE,
     DDS_XML_OWN(nullptr, nullptr, DDS_XMLDds_new, DDS_XMLObject_delete, DDS_XMLDds_save), -1,
     "XML class extension <dds>"},
    {"qos_library", QEL_TRUE, QEL_FALSE, DDS_XML_USER_DATA_NONE,
     DDS_XML_OWN(nullptr, nullptr, DDS_XMLQosLibrary_new, DDS_XMLObject_delete, DDS_XMLQosLibrary_save), -1,
     "XML class extension <qos_library>"},
    {"participant_qos", QEL_FALSE, QEL_FALSE, DDS_XML_USER_DATA_NONE, DDS_XML_CLASS_QOS_ELEMENT, DDS_XML_NO_HANDLERS,
     -1, -1, "XML class extension <participant_qos>"},
    {"topic_qos", QEL_FALSE, QEL_FALSE, DDS_XML_USER_DATA_NONE, DDS_XML_CLASS_QOS_ELEMENT, DDS_XML_NO_HANDLERS, -1,
     -1, "XML class extension <topic_qos>"},
    {"publisher_qos", QEL_FALSE, QEL_FALSE, DDS_XML_USER_DATA_NONE, DDS_XML_CLASS_QOS_ELEMENT, DDS_XML_NO_HANDLERS,
     -1, -1, "XML class extension <publisher_qos>"},
    {"subscriber_qos", QEL_FALSE, QEL_FALSE, DDS_XML_USER_DATA_NONE, DDS_XML_CLASS_QOS_ELEMENT, DDS_XML_NO_HANDLERS,
     -1, -1, "XML class extension <subscriber_qos>"},
    {"writer_qos", QEL_FALSE, QEL_FALSE, DDS_XML_USER_DATA_NONE, DDS_XML_CLASS_QOS_ELEMENT, DDS_XML_NO_HANDLERS, -1,
     -1, "XML class extension <writer_qos>"},
    {"datawriter_qos", QEL_FALSE, QEL_FALSE, DDS_XML_USER_DATA_NONE, DDS_XML_CLASS_QOS_ELEMENT, DDS_XML_NO_HANDLERS,
     -1, -1, "XML class extension <datawriter_qos>"},
    {"reader_qos", QEL_FALSE, QEL_FALSE, DDS_XML_USER_DATA_NONE, DDS_XML_CLASS_QOS_ELEMENT, DDS_XML_NO_HANDLERS, -1,
     -1, "XML class extension <reader_qos>"},
    {"datareader_qos", QEL_FALSE, QEL_FALSE, DDS_XML_USER_DATA_NONE, DDS_XML_CLASS_QOS_ELEMENT, DDS_XML_NO_HANDLERS,
     -1, -1, "XML class extension <datareader_qos>"},
    {"qos_profile", QEL_FALSE, QEL_FALSE, DDS_XML_USER_DATA_PARSER, DDS_XML_CLASS_QOS_PROFILE, DDS_XML_NO_HANDLERS,
     -1, -1, "XML class extension <qos_profile>"},
    {"participant_factory_qos", QEL_FALSE, QEL_FALSE, DDS_XML_USER_DATA_NONE, DDS_XML_CLASS_FACTORY_QOS,
     DDS_XML_NO_HANDLERS, -1, -1, "XML class extension <participant_factory_qos>"},
    {"domain_library", QEL_TRUE, QEL_FALSE, DDS_XML_USER_DATA_NONE,
     DDS_XML_OWN(nullptr, nullptr, DDS_XMLDomainLibrary_new, DDS_XMLObject_delete, nullptr), -1,
     "XML class extension DomainLibrary"},
    {"domain", QEL_FALSE, QEL_FALSE, DDS_XML_USER_DATA_NONE,
     DDS_XML_OWN(nullptr, nullptr, DDS_XMLDomain_new, DDS_XMLObject_delete, nullptr), -1,
     "XML class extension Domain"},
    {"register_type", QEL_FALSE, QEL_FALSE, DDS_XML_USER_DATA_NONE,
     DDS_XML_OWN(nullptr, DDS_XMLRegisterType_on_end_tag, DDS_XMLRegisterType_new, DDS_XMLRegisterType_delete,
                 nullptr),
     -1, "XML class extension RegisterType"},
    {"topic", QEL_FALSE, QEL_FALSE, DDS_XML_USER_DATA_NONE,
     DDS_XML_OWN(nullptr, DDS_XMLTopic_on_end_tag, DDS_XMLTopic_new, DDS_XMLTopic_delete, nullptr), -1,
     "XML class extension Topic"},
    {"domain_participant_library", QEL_TRUE, QEL_FALSE, DDS_XML_USER_DATA_NONE,
     DDS_XML_OWN(nullptr, nullptr, DDS_XMLParticipantLibrary_new, DDS_XMLObject_delete, nullptr), -1, nullptr},
    {"participant_library", QEL_FALSE, QEL_FALSE, DDS_XML_USER_DATA_NONE,
     DDS_XML_OWN(nullptr, nullptr, DDS_XMLParticipantLibrary_new, DDS_XMLObject_delete, nullptr), -1, nullptr},
    {"application", QEL_FALSE, QEL_FALSE, DDS_XML_USER_DATA_NONE,
     DDS_XML_OWN(nullptr, nullptr, DDS_XMLParticipantLibrary_new, DDS_XMLObject_delete, nullptr), -1,
     "XML class extension Application"},
    {"domain_participant", QEL_FALSE, QEL_FALSE, DDS_XML_USER_DATA_NONE,
     DDS_XML_OWN(nullptr, DDS_XMLParticipant_on_end_tag, DDS_XMLParticipant_new, DDS_XMLParticipant_delete,
                 nullptr),
     -1, "XML class extension Participant"},
    {"publisher", QEL_FALSE, QEL_FALSE, DDS_XML_USER_DATA_NONE,
     DDS_XML_OWN(nullptr, nullptr, DDS_XMLPublisher_new, DDS_XMLObject_delete, nullptr), -1,
     "XML class extension Publisher"},
    {"subscriber", QEL_FALSE, QEL_FALSE, DDS_XML_USER_DATA_NONE,
     DDS_XML_OWN(nullptr, nullptr, DDS_XMLSubscriber_new, DDS_XMLObject_delete, nullptr), -1,
     "XML class extension Subscriber"},
    {"data_writer", QEL_FALSE, QEL_FALSE, DDS_XML_USER_DATA_NONE,
     DDS_XML_OWN(nullptr, DDS_XMLDataWriter_on_end_tag, DDS_XMLDataWriter_new, DDS_XMLDataWriter_delete, nullptr),
     -1, "XML class extension DataWriter"},
    {"data_reader", QEL_FALSE, QEL_FALSE, DDS_XML_USER_DATA_NONE,
     DDS_XML_OWN(DDS_XMLDataReader_on_start_tag, DDS_XMLDataReader_on_end_tag, DDS_XMLDataReader_new,
                 DDS_XMLDataReader_delete, nullptr),
     -1, "XML class extension DataReader"},
    {"type_library", QEL_TRUE, QEL_FALSE, DDS_XML_USER_DATA_TYPE_CONTEXT, DDS_XML_CLASS_TYPE, DDS_XML_NO_HANDLERS,
     DDS_XML_TYPE_TAG_TYPE_LIBRARY, -1, "XML class extension <type_library>"},
    {"types", QEL_TRUE, QEL_TRUE, DDS_XML_USER_DATA_TYPE_CONTEXT, DDS_XML_CLASS_TYPE, DDS_XML_NO_HANDLERS,
     DDS_XML_TYPE_TAG_TYPES, 0, "XML class extension <types>"},
    {"module", QEL_TRUE, QEL_FALSE, DDS_XML_USER_DATA_NONE, DDS_XML_CLASS_TYPE, DDS_XML_NO_HANDLERS,
     DDS_XML_TYPE_TAG_MODULE, 1, "XML class extension <module>"},
    {"enum", QEL_TRUE, QEL_FALSE, DDS_XML_USER_DATA_NONE, DDS_XML_CLASS_TYPE, DDS_XML_NO_HANDLERS,
     DDS_XML_TYPE_TAG_ENUM, 2, "XML class extension <enum>"},
    {"bitset", QEL_TRUE, QEL_FALSE, DDS_XML_USER_DATA_NONE, DDS_XML_CLASS_TYPE, DDS_XML_NO_HANDLERS,
     DDS_XML_TYPE_TAG_BITSET, 3, "XML class extension <bitset>"},
    {"struct", QEL_TRUE, QEL_FALSE, DDS_XML_USER_DATA_TYPE_CONTEXT, DDS_XML_CLASS_TYPE, DDS_XML_NO_HANDLERS,
     DDS_XML_TYPE_TAG_STRUCT, 4, "XML class extension <struct>"},
    {"valuetype", QEL_TRUE, QEL_FALSE, DDS_XML_USER_DATA_TYPE_CONTEXT, DDS_XML_CLASS_TYPE, DDS_XML_NO_HANDLERS,
     DDS_XML_TYPE_TAG_VALUETYPE, 5, "XML class extension <valuetype>"},
    {"sparse_valuetype", QEL_TRUE, QEL_FALSE, DDS_XML_USER_DATA_TYPE_CONTEXT, DDS_XML_CLASS_TYPE,
     DDS_XML_NO_HANDLERS, DDS_XML_TYPE_TAG_SPARSE_VALUETYPE, 6, "XML class extension <valuetype>"},
    {"union", QEL_TRUE, QEL_FALSE, DDS_XML_USER_DATA_TYPE_CONTEXT, DDS_XML_CLASS_TYPE, DDS_XML_NO_HANDLERS,
     DDS_XML_TYPE_TAG_UNION, 7, "XML class extension <union>"},
    {"typedef", QEL_TRUE, QEL_FALSE, DDS_XML_USER_DATA_TYPE_CONTEXT, DDS_XML_CLASS_TYPE, DDS_XML_NO_HANDLERS,
     DDS_XML_TYPE_TAG_TYPEDEF, 8, "XML class extension <typedef>"},
    {"const", QEL_TRUE, QEL_FALSE, DDS_XML_USER_DATA_NONE, DDS_XML_CLASS_TYPE, DDS_XML_NO_HANDLERS,
     DDS_XML_TYPE_TAG_CONST, 9, "XML class extension <const>"},
    {"include", QEL_FALSE, QEL_FALSE, DDS_XML_USER_DATA_TYPE_CONTEXT,
     DDS_XML_CLASS_OWN, {nullptr, nullptr, DDS_XMLInclude_new, DDS_XMLInclude_delete, DDS_XMLInclude_save}, -1,
     10, "XML class extension <include>"},
};

#define DDS_XML_CLASS_COUNT (sizeof(DDS_XML_CLASS_TABLE) / sizeof(DDS_XML_CLASS_TABLE[0]))

/* The order in which the classes are taken out again. */
static const char *const DDS_XML_UNREGISTER_ORDER[] = {
    "dds", "qos_library", "participant_qos", "topic_qos", "publisher_qos", "subscriber_qos", "writer_qos",
    "datawriter_qos", "reader_qos", "datareader_qos", "qos_profile", "participant_factory_qos", "domain_library",
    "domain", "register_type", "topic", "domain_participant_library", "participant_library", "application",
    "domain_participant", "publisher", "subscriber", "data_writer", "data_reader", "types", "type_library", "module",
    "enum", "bitset", "struct", "valuetype", "sparse_valuetype", "union", "typedef", "const", "include",
};

static_assert(sizeof(DDS_XML_UNREGISTER_ORDER) / sizeof(DDS_XML_UNREGISTER_ORDER[0]) == DDS_XML_CLASS_COUNT,
              "every class is unregistered");

/*
 * The handlers of a row: its own, or those a plug-in supplies. NULL when the
 * module that owns the tag is not installed: the tag then gets no class.
 */
static const DDS_XMLElementHandlers *DDS_XMLParser_handlersOf(const DDS_XMLClassRow *row)
{
    const DDS_XMLElementHandlers *handlers = nullptr;
    switch (row->source) {
    case DDS_XML_CLASS_OWN:
        handlers = &row->handlers;
        break;
    case DDS_XML_CLASS_QOS_ELEMENT:
    case DDS_XML_CLASS_QOS_PROFILE:
    case DDS_XML_CLASS_FACTORY_QOS: {
        const DDS_XMLQosProfilePlugin *plugin = DDS_XMLQosProfilePlugin_get();
        if (plugin != nullptr) {
            handlers = (row->source == DDS_XML_CLASS_QOS_ELEMENT)   ? &plugin->qosElement
                       : (row->source == DDS_XML_CLASS_QOS_PROFILE) ? &plugin->qosProfile
                                                                    : &plugin->participantFactoryQos;
        }
        break;
    }
    case DDS_XML_CLASS_TYPE: {
        const DDS_XMLTypeDefinitionPlugin *plugin = DDS_XMLTypeDefinitionPlugin_get();
        if (plugin != nullptr) {
            handlers = &plugin->elements[row->typeTag];
        }
        break;
    }
    }
    if (handlers == nullptr || handlers->newObject == nullptr || handlers->deleteObject == nullptr) {
        return nullptr;
    }
    return handlers;
}

static void *DDS_XMLParser_userDataOf(DDS_XMLParser *self, const DDS_XMLClassRow *row)
{
    switch (row->userData) {
    case DDS_XML_USER_DATA_PARSER:
        return self;
    case DDS_XML_USER_DATA_TYPE_CONTEXT:
        return &self->typeContext;
    case DDS_XML_USER_DATA_NONE:
        break;
    }
    return nullptr;
}

static void DDS_XMLParser_reportCreationFailure(const DDS_XMLClassRow *row)
{
    if (row->description != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, row->description);
    } else if ((QELLogModuleMasks_getVerbosity(DDSLog_g_masks) & QEL_LOG_LEVEL_ERROR) &&
               (QELLogModuleMasks_getSubmodules(DDSLog_g_masks) & DDS_SUBMODULE_MASK_XML)) {
        QELLog_debugPrint("%s:!create XML class extension %s\n", "DDS_XMLParser_register_builtin_extensions",
                          row->tag);
    }
}

DDS_Boolean DDS_XMLParser_register_builtin_extensions(DDS_XMLParser *self)
{
    QELXMLExtensionClass *created[DDS_XML_CLASS_COUNT] = {};
    memset(self->typeClasses, 0, sizeof(self->typeClasses));

    for (size_t i = 0; i < DDS_XML_CLASS_COUNT; ++i) {
        const DDS_XMLClassRow *row = &DDS_XML_CLASS_TABLE[i];
        const DDS_XMLElementHandlers *handlers = DDS_XMLParser_handlersOf(row);
        if (handlers == nullptr) {
            continue;
        }
        created[i] = QELXMLExtensionClass_new(row->tag, DDS_XMLParser_userDataOf(self, row), row->reopen, row->root,
                                              handlers->onStartTag, handlers->onEndTag, handlers->newObject,
                                              handlers->deleteObject,
                                              row->source == DDS_XML_CLASS_FACTORY_QOS ? nullptr
                                                                                       : handlers->saveObject);
        if (created[i] == nullptr) {
            DDS_XMLParser_reportCreationFailure(row);
            for (size_t j = 0; j < i; ++j) {
                if (created[j] != nullptr) {
                    QELXMLExtensionClass_delete(created[j]);
                }
            }
            memset(self->typeClasses, 0, sizeof(self->typeClasses));
            return DDS_BOOLEAN_FALSE;
        }
        if (row->typeListIndex >= 0) {
            self->typeClasses[row->typeListIndex] = created[i];
        }
    }
    self->typeClasses[DDS_XML_PARSER_TYPE_CLASS_COUNT] = nullptr;

    for (size_t i = 0; i < DDS_XML_CLASS_COUNT; ++i) {
        if (created[i] == nullptr) {
            continue;
        }
        if (!QELXMLParser_registerExtensionClass(&self->base, created[i])) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_XML_LOG_REGISTER_EXTENSION_FAILURE_s, DDS_XML_CLASS_TABLE[i].tag);
            /* The registered ones are taken out and deleted; the others were never handed over. */
            DDS_XMLParser_unregister_builtin_extensions(self);
            for (size_t j = i; j < DDS_XML_CLASS_COUNT; ++j) {
                if (created[j] != nullptr) {
                    QELXMLExtensionClass_delete(created[j]);
                }
            }
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_XMLParser_unregister_builtin_extensions(DDS_XMLParser *self)
{
    for (const char *tag : DDS_XML_UNREGISTER_ORDER) {
        QELXMLExtensionClass *removed = QELXMLParser_unregisterExtensionClass(&self->base, tag);
        if (removed != nullptr) {
            QELXMLExtensionClass_delete(removed);
        }
    }
    memset(self->typeClasses, 0, sizeof(self->typeClasses));
}
