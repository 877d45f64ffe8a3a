/* QoS element objects: creation from a start tag, initialization from defaults or an inherited element, release. */

#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/xml/Dds.h"
#include "dds/xml/Helper.h"
#include "dds/xml_qos/NestedElementHandlers.h"
#include "dds/xml_qos/PolicyHandlerSupport.h"
#include "dds/xml_qos/PropertyNameIndex.h"
#include "dds/xml_qos/TagIndex.h"
#include "dds/xml_qos/XMLQosI.h"
#include "dds/xml_qos/XMLQosLog.h"
#include "reda/String.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

struct DDS_XMLQosTagKind {
    const char *tag;
    DDS_XMLQosKind kind;
};

static const DDS_XMLQosTagKind DDS_XML_QOS_TAG_KINDS[] = {
    {"participant_qos", DDS_XML_PARTICIPANT_QOS},
    {"topic_qos", DDS_XML_TOPIC_QOS},
    {"publisher_qos", DDS_XML_PUBLISHER_QOS},
    {"subscriber_qos", DDS_XML_SUBSCRIBER_QOS},
    {"writer_qos", DDS_XML_DATAWRITER_QOS},
    {"datawriter_qos", DDS_XML_DATAWRITER_QOS},
    {"reader_qos", DDS_XML_DATAREADER_QOS},
    {"datareader_qos", DDS_XML_DATAREADER_QOS},
    {"participant_factory_qos", DDS_XML_PARTICIPANT_FACTORY_QOS},
};

static DDS_XMLQosTagIndex DDS_XMLQos_tagKindIndex()
{
    DDS_XMLQosTagIndex index;
    DDS_XMLQosTagIndex_initialize(&index, DDS_XML_QOS_TAG_KINDS,
                                  sizeof(DDS_XML_QOS_TAG_KINDS) / sizeof(DDS_XML_QOS_TAG_KINDS[0]),
                                  sizeof(DDS_XMLQosTagKind), offsetof(DDS_XMLQosTagKind, tag));
    return index;
}

/*
 * Asked for every element made and for every element a profile lookup
 * passes: a tag as the table writes it is settled by comparing the rows of
 * its length; another spelling through the index, which ignores case.
 */
int32_t DDS_XMLQos_kindOfTag(const char *tag)
{
    if (tag == nullptr) {
        return -1;
    }
    static const DDS_XMLQosTagIndex index = DDS_XMLQos_tagKindIndex();
    size_t length = strnlen(tag, DDS_XML_QOS_TAG_INDEX_MAX_LENGTH);
    for (int32_t row = index.first[length]; row >= 0; row = index.next[row]) {
        if (memcmp(tag, DDS_XML_QOS_TAG_KINDS[row].tag, length + 1) == 0) {
            return DDS_XML_QOS_TAG_KINDS[row].kind;
        }
    }
    if (index.first[length] < 0) {
        return -1; /* no tag of this length, in any case */
    }
    int32_t row = DDS_XMLQosTagIndex_find(&index, tag, -1);
    return row >= 0 ? DDS_XML_QOS_TAG_KINDS[row].kind : -1;
}

DDS_Boolean DDS_XMLQos_parseBooleanWord(const char *text, DDS_Boolean *value)
{
    static const char *const trueWords[] = {"true", "yes", "1", "DDS_BOOLEAN_TRUE", "BOOLEAN_TRUE"};
    static const char *const falseWords[] = {"false", "no", "0", "DDS_BOOLEAN_FALSE", "BOOLEAN_FALSE"};
    for (const char *word : trueWords) {
        if (REDAString_compareIgnoreCase(text, word) == 0) {
            *value = DDS_BOOLEAN_TRUE;
            return DDS_BOOLEAN_TRUE;
        }
    }
    for (const char *word : falseWords) {
        if (REDAString_compareIgnoreCase(text, word) == 0) {
            *value = DDS_BOOLEAN_FALSE;
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

/* The start tag's attributes an element reads, each the first of its name (NULL when absent). */
struct DDS_XMLQosStartAttributes {
    const char *name;
    const char *baseName;
    const char *baseQosName;
    const char *topicFilter;
    const char *isDefaultQos;
    const char *isDefaultFactory;
};

/* One walk over the attributes instead of a lookup per name. */
static DDS_XMLQosStartAttributes DDS_XMLQos_readAttributes(const char **attributes)
{
    DDS_XMLQosStartAttributes read = {};
    if (attributes == nullptr) {
        /* The lookups report the missing list, as they always did. */
        read.name = DDS_XMLHelper_get_attribute_value(attributes, "name");
        read.baseName = DDS_XMLHelper_get_attribute_value(attributes, "base_name");
        read.baseQosName = DDS_XMLHelper_get_attribute_value(attributes, "base_qos_name");
        read.topicFilter = DDS_XMLHelper_get_attribute_value(attributes, "topic_filter");
        read.isDefaultQos = DDS_XMLHelper_get_attribute_value(attributes, "is_default_qos");
        read.isDefaultFactory = DDS_XMLHelper_get_attribute_value(attributes, "is_default_participant_factory_profile");
        return read;
    }
    struct Wanted {
        const char *attribute;
        const char *DDS_XMLQosStartAttributes::*value;
    };
    static const Wanted wanted[] = {
        {"name", &DDS_XMLQosStartAttributes::name},
        {"base_name", &DDS_XMLQosStartAttributes::baseName},
        {"base_qos_name", &DDS_XMLQosStartAttributes::baseQosName},
        {"topic_filter", &DDS_XMLQosStartAttributes::topicFilter},
        {"is_default_qos", &DDS_XMLQosStartAttributes::isDefaultQos},
        {"is_default_participant_factory_profile", &DDS_XMLQosStartAttributes::isDefaultFactory},
    };
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        for (const Wanted &row : wanted) {
            if (read.*row.value == nullptr && strcmp(attributes[i], row.attribute) == 0) {
                read.*row.value = attributes[i + 1];
                break;
            }
        }
    }
    return read;
}

/* Reads one boolean attribute (absent: false); false after reporting another word. */
static DDS_Boolean DDS_XMLQos_readFlag(const char *text, const char *name, DDS_Boolean *value, QELXMLContext *context,
                                       const char *method)
{
    *value = DDS_BOOLEAN_FALSE;
    if (text == nullptr || DDS_XMLQos_parseBooleanWord(text, value)) {
        return DDS_BOOLEAN_TRUE;
    }
    char reason[128];
    snprintf(reason, sizeof(reason), "boolean expected for attribute '%s'", name);
    DDS_XMLQos_reportParseError(method, context, reason);
    return DDS_BOOLEAN_FALSE;
}

DDS_XMLObject *DDS_XMLQos_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent, const char **attributes,
                              QELXMLContext *context)
{
    DDS_XMLQos *self = nullptr;
    int32_t kind = extensionClass != nullptr ? DDS_XMLQos_kindOfTag(extensionClass->tag) : -1;
    size_t size = DDS_XMLQos_allocationSize(kind);
    if (QELOsapiHeap_reallocateTyped(&self, QELOsapiHeap_clampSize(size), -1, QEL_FALSE, QEL_FALSE,
                                     "QELOsapiHeap_allocateStructure", QEL_OSAPI_HEAP_TAG_STRUCTURE,
                                     "struct DDS_XMLQos") == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d, (int)size);
        return nullptr;
    }
    DDS_XMLQosStartAttributes read = DDS_XMLQos_readAttributes(attributes);
    const char *name = read.name;
    if (name == nullptr) {
        /* The parser names every object; a direct caller may not. */
        name = "anonymous_";
    }
    const char *baseName = read.baseName != nullptr ? read.baseName : read.baseQosName;
    const char *topicFilter = read.topicFilter;
    if (topicFilter == nullptr && context != nullptr) {
        topicFilter = (const char *)context->userData;
    }
    DDS_Boolean isDefaultQos = DDS_BOOLEAN_FALSE;
    DDS_Boolean isDefaultFactory = DDS_BOOLEAN_FALSE;
    if (!DDS_XMLQos_readFlag(read.isDefaultQos, "is_default_qos", &isDefaultQos, context, "DDS_XMLQos_new") ||
        !DDS_XMLQos_readFlag(read.isDefaultFactory, "is_default_participant_factory_profile", &isDefaultFactory,
                             context, "DDS_XMLQos_new")) {
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    if (!DDS_XMLQos_initialize(self, extensionClass, parent, name, baseName, topicFilter, isDefaultQos,
                               isDefaultFactory)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "XML QoS object");
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return &self->base;
}

size_t DDS_XMLQos_allocationSize(int32_t kind)
{
    (void)kind;
    return sizeof(DDS_XMLQos);
}

/* Lets a value that could not be filled go. */
static void DDS_XMLQos_dropValue(DDS_XMLQos *self, const DDS_XMLQosKindOps *ops)
{
    ops->finalize(self->qos);
    DDS_XMLQos_freeValue(self->qos);
    self->qos = nullptr;
}

/* Starts the QoS value from the library defaults, then from the inherited element when there is one. */
static DDS_Boolean DDS_XMLQos_initializeValue(DDS_XMLQos *self, DDS_XMLQos *inherited)
{
    const DDS_XMLQosKindOps *ops = DDS_XMLQos_kindOps(self->qosKind);
    if (ops == nullptr || ops->size == 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s, "unknown self->qosKind");
        return DDS_BOOLEAN_FALSE;
    }
    self->qos = DDS_XMLQos_allocateValueToFill(self->qosKind);
    if (self->qos == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_XMLQos_initializeRecord(self->qosKind, self->qos)) {
        DDS_XMLQos_freeValue(self->qos);
        self->qos = nullptr;
        return DDS_BOOLEAN_FALSE;
    }
    /*
     * An element that inherits its own kind takes the whole value from there; any
     * other starts from the library defaults, computed once for the process (the
     * participant's gathers process facts) rather than once per element.
     */
    const bool sameKind = inherited != nullptr && inherited->qosKind == self->qosKind;
    if (!sameKind) {
        const void *defaults = DDS_XMLQos_libraryDefaultQos(self->qosKind);
        if (defaults != nullptr ? !DDS_XMLQos_copyDefaults(self->qosKind, self->qos) : !ops->getDefault(self->qos)) {
            DDS_XMLQos_dropValue(self, ops);
            return DDS_BOOLEAN_FALSE;
        }
    }
    if (inherited == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    /* Read in place: a finished element stays frozen when others inherit from it. */
    const DDS_XMLQosValue *source = (const DDS_XMLQosValue *)(const void *)DDS_XMLQos_sourceBytes(inherited);
    if (source == nullptr) {
        DDS_XMLQos_dropValue(self, ops);
        return DDS_BOOLEAN_FALSE;
    }
    DDS_Boolean ok = DDS_BOOLEAN_TRUE;
    if (sameKind) {
        if (self->qosKind == DDS_XML_PARTICIPANT_QOS) {
            self->multicastReceiveAddressesSet = inherited->multicastReceiveAddressesSet;
            self->initialPeersSet = inherited->initialPeersSet;
        } else if (self->qosKind == DDS_XML_PARTICIPANT_FACTORY_QOS) {
            self->entityFactorySet = inherited->entityFactorySet;
            self->loggingSet = inherited->loggingSet;
        }
        ok = DDS_XMLQos_copyInherited(self, source, inherited);
        /* What the element copied, for the replay of its ancestors (DDS_XMLQos_resolveWithAncestorsUsing). */
        if (ok && inherited->frozen != nullptr && inherited->frozenId != 0) {
            self->copiedFrom = inherited;
            self->copiedFromId = inherited->frozenId;
            self->chainState = DDS_XML_QOS_CHAIN_COPIED;
        }
    } else if (inherited->qosKind == DDS_XML_TOPIC_QOS &&
               (self->qosKind == DDS_XML_DATAWRITER_QOS || self->qosKind == DDS_XML_DATAREADER_QOS)) {
        DDS_XMLQos_copyFromTopicQos(self->qosKind, self->qos, &source->topic);
    }
    if (!ok) {
        DDS_XMLQos_dropValue(self, ops);
    }
    return ok;
}

/*
 * Elements are read one after another: the thread keeps the last reading
 * record given back for the next element instead of allocating one each.
 */
struct DDS_XMLQosReadingKeeper {
    DDS_XMLQosReading *kept = nullptr;
    ~DDS_XMLQosReadingKeeper()
    {
        if (kept != nullptr) {
            QELOsapiHeap_freeStructure(kept);
        }
    }
};

static thread_local DDS_XMLQosReadingKeeper DDS_XMLQos_g_readingKeeper;

static DDS_Boolean DDS_XMLQos_acquireReading(DDS_XMLQos *self)
{
    DDS_XMLQosReading *reading = DDS_XMLQos_g_readingKeeper.kept;
    if (reading != nullptr) {
        DDS_XMLQos_g_readingKeeper.kept = nullptr;
    } else if (QELOsapiHeap_allocateStructure(&reading, struct DDS_XMLQosReading) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d, (int)sizeof(DDS_XMLQosReading));
        return DDS_BOOLEAN_FALSE;
    }
    memset(reading->policySeen, 0, sizeof(reading->policySeen));
    reading->nameBuffer[0] = '\0';
    reading->valueBuffer[0] = '\0';
    reading->nameText = reading->nameBuffer;
    reading->valueText = reading->valueBuffer;
    reading->propertyNameIndex = nullptr;
    reading->listIndex = 0;
    self->reading = reading;
    return DDS_BOOLEAN_TRUE;
}

DDS_XMLQosReading *DDS_XMLQos_makeReading(DDS_XMLQos *self)
{
    if (self->reading == nullptr) {
        (void)DDS_XMLQos_acquireReading(self);
    }
    return self->reading;
}

void DDS_XMLQos_releaseReading(DDS_XMLQos *self)
{
    DDS_XMLQosReading *reading = self->reading;
    if (reading == nullptr) {
        return;
    }
    DDS_XMLQosModificationEntryList_trim(self);
    DDS_XMLQosNameIndex_delete(reading->propertyNameIndex);
    reading->propertyNameIndex = nullptr;
    if (reading->valueText != nullptr && reading->valueText != reading->valueBuffer) {
        DDS_String_free(reading->valueText);
    }
    if (reading->nameText != nullptr && reading->nameText != reading->nameBuffer) {
        DDS_String_free(reading->nameText);
    }
    reading->valueText = nullptr;
    reading->nameText = nullptr;
    self->reading = nullptr;
    if (DDS_XMLQos_g_readingKeeper.kept == nullptr) {
        DDS_XMLQos_g_readingKeeper.kept = reading;
        return;
    }
    QELOsapiHeap_freeStructure(reading);
}

static void DDS_XMLQos_markDefaults(QELXMLObject *object, DDS_Boolean isDefaultQos, DDS_Boolean isDefaultFactory)
{
    DDS_XMLDds *dds = DDS_XMLDds_narrow(QELXMLObject_getRoot(object));
    if (dds == nullptr) {
        return;
    }
    if (isDefaultQos) {
        dds->defaultQosProfile = object;
    }
    if (isDefaultFactory) {
        dds->defaultParticipantFactoryProfile = object;
    }
}

DDS_Boolean DDS_XMLQos_initialize(DDS_XMLQos *self, DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                  const char *name, const char *baseName, const char *topicFilter,
                                  DDS_Boolean isDefaultQos, DDS_Boolean isDefaultParticipantFactoryProfile)
{
    if (self->base.alive == QEL_XML_ALIVE) {
        return DDS_BOOLEAN_TRUE;
    }
    if (!QELXMLObject_initialize(&self->base, extensionClass, parent, name, baseName)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "XML object");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_XMLQos_acquireReading(self)) {
        QELXMLObject_finalize(&self->base);
        return DDS_BOOLEAN_FALSE;
    }
    self->policyId = 0;
    self->onEndHandler = nullptr;
    self->entityFactorySet = 0;
    self->loggingSet = 0;
    self->multicastReceiveAddressesSet = 0;
    self->initialPeersSet = 0;
    self->inherit = 1;
    self->topicFilter = nullptr;
    if (topicFilter != nullptr) {
        self->topicFilter = DDS_String_dup(topicFilter);
        if (self->topicFilter == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRING_ALLOCATION_FAILURE_d, (int)strlen(topicFilter));
            DDS_XMLQos_releaseReading(self);
            QELXMLObject_finalize(&self->base);
            return DDS_BOOLEAN_FALSE;
        }
    }
    self->depth = 0;
    self->qosKind = (DDS_XMLQosKind)DDS_XMLQos_kindOfTag(QELXMLObject_getTagName(&self->base));
    self->modificationEntries = {};
    self->policyOffset = 0;
    self->baseList = nullptr;
    self->inBaseName = 0;
    self->copiedFrom = nullptr;
    self->copiedFromId = 0;
    self->chainLength = 0;
    self->chainState = DDS_XML_QOS_CHAIN_NONE;
    self->borrowedProperties = nullptr;

    DDS_Boolean error = DDS_BOOLEAN_FALSE;
    DDS_XMLQos *inherited = DDS_XMLQos_getInheritedQos(self, &error);
    if (error || !DDS_XMLQos_initializeValue(self, inherited)) {
        if (!error) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "dds qos");
        }
        DDS_String_free(self->topicFilter);
        self->topicFilter = nullptr;
        DDS_XMLQos_releaseReading(self);
        QELXMLObject_finalize(&self->base);
        return DDS_BOOLEAN_FALSE;
    }
    self->isDefaultQos = isDefaultQos ? 1 : 0;
    self->nilFlags = 0;
    DDS_XMLQos_markDefaults(&self->base, isDefaultQos, isDefaultParticipantFactoryProfile);
    return DDS_BOOLEAN_TRUE;
}

static void DDS_XMLQos_freeBaseList(DDS_XMLQos *self)
{
    if (self->baseList != nullptr) {
        DDS_XMLObjectNodeList_finalize(self->baseList);
        QELOsapiHeap_freeStructure(self->baseList);
        self->baseList = nullptr;
    }
}

const DDS_XMLObjectNodeList *DDS_XMLQos_baseList(const DDS_XMLQos *self)
{
    /* Most elements name no base: they share one empty list, only ever read. */
    static const DDS_XMLObjectNodeList empty = {};
    return self->baseList != nullptr ? self->baseList : &empty;
}

DDS_XMLObjectNodeList *DDS_XMLQos_baseListToFill(DDS_XMLQos *self)
{
    if (self->baseList == nullptr) {
        DDS_XMLObjectNodeList *list = nullptr;
        if (QELOsapiHeap_allocateStructure(&list, DDS_XMLObjectNodeList) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d,
                    (int)sizeof(DDS_XMLObjectNodeList));
            return nullptr;
        }
        REDAInlineList_init(list);
        self->baseList = list;
    }
    return self->baseList;
}

void DDS_XMLQos_finalize(DDS_XMLQos *self)
{
    if (self->base.alive != QEL_XML_ALIVE) {
        return;
    }
    DDS_XMLDds_forget_default(&self->base);
    /* A remembered ancestor walk may hold the element; its address may come back as another. */
    DDS_XMLQos_forgetWalks();
    QELXMLObject_finalize(&self->base);
    DDS_XMLQos_finalizeValue(self);
    if (self->topicFilter != nullptr) { /* most elements have none */
        DDS_String_free(self->topicFilter);
        self->topicFilter = nullptr;
    }
    DDS_XMLQos_releaseReading(self);
    if (self->stronglyTypedProperties != nullptr) {
        DDS_PropertyQosPolicy_finalize(self->stronglyTypedProperties);
        QELOsapiHeap_freeStructure(self->stronglyTypedProperties);
        self->stronglyTypedProperties = nullptr;
    }
    DDS_XMLQosModificationEntryList_finalize(self);
    DDS_XMLQos_freeBaseList(self);
}

void DDS_XMLQos_delete(DDS_XMLObject *object)
{
    DDS_XMLQos *self = (DDS_XMLQos *)object;
    if (self == nullptr) {
        return;
    }
    DDS_XMLQos_finalize(self);
    QELOsapiHeap_freeStructure(self);
}

DDS_PropertyQosPolicy *DDS_XMLQos_stronglyTypedProperties(DDS_XMLQos *self)
{
    if (self->stronglyTypedProperties != nullptr) {
        return self->stronglyTypedProperties;
    }
    DDS_PropertyQosPolicy *properties = nullptr;
    if (QELOsapiHeap_allocateStructure(&properties, DDS_PropertyQosPolicy) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d,
                (int)sizeof(DDS_PropertyQosPolicy));
        return nullptr;
    }
    DDS_PropertyQosPolicy_initialize(properties);
    self->stronglyTypedProperties = properties;
    return properties;
}

const char *DDS_XMLQos_get_topic_filter(DDS_XMLQos *self)
{
    return self != nullptr ? self->topicFilter : nullptr;
}

static DDS_XMLQos *DDS_XMLQos_ofKind(DDS_XMLObject *object, int32_t kind, const char *method)
{
    DDS_XMLQos *self = DDS_XMLQos_narrow(object);
    if (self == nullptr || self->qosKind != kind) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self;
}

#define DDS_XML_QOS_TYPED_GETTER(NAME, TYPE, KIND)                                 \
    TYPE *NAME(DDS_XMLObject *object)                                              \
    {                                                                              \
        DDS_XMLQos *self = DDS_XMLQos_ofKind(object, (KIND), #NAME);               \
        return self != nullptr ? (TYPE *)(void *)DDS_XMLQos_value(self) : nullptr; \
    }

DDS_XML_QOS_TYPED_GETTER(DDS_XMLParticipantQos_get_dds_qos, DDS_DomainParticipantQos, DDS_XML_PARTICIPANT_QOS)
DDS_XML_QOS_TYPED_GETTER(DDS_XMLTopicQos_get_dds_qos, DDS_TopicQos, DDS_XML_TOPIC_QOS)
DDS_XML_QOS_TYPED_GETTER(DDS_XMLPublisherQos_get_dds_qos, DDS_PublisherQos, DDS_XML_PUBLISHER_QOS)
DDS_XML_QOS_TYPED_GETTER(DDS_XMLSubscriberQos_get_dds_qos, DDS_SubscriberQos, DDS_XML_SUBSCRIBER_QOS)
DDS_XML_QOS_TYPED_GETTER(DDS_XMLDataWriterQos_get_dds_qos, DDS_DataWriterQos, DDS_XML_DATAWRITER_QOS)
DDS_XML_QOS_TYPED_GETTER(DDS_XMLDataReaderQos_get_dds_qos, DDS_DataReaderQos, DDS_XML_DATAREADER_QOS)

DDS_DomainParticipantFactoryQos *DDS_XMLParticipantFactoryQos_get_dds_qos(DDS_XMLObject *object, int32_t *flags)
{
    DDS_XMLQos *self =
        DDS_XMLQos_ofKind(object, DDS_XML_PARTICIPANT_FACTORY_QOS, "DDS_XMLParticipantFactoryQos_get_dds_qos");
    if (self == nullptr) {
        return nullptr;
    }
    if (flags != nullptr) {
        flags[0] = self->entityFactorySet;
        flags[1] = self->loggingSet;
    }
    return (DDS_DomainParticipantFactoryQos *)(void *)DDS_XMLQos_value(self);
}
