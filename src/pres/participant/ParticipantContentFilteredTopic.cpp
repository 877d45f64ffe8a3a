#include <string.h>

#include "dds/qos/ContentFilterProperty.h"
#include "osapi/Heap.h"
#include "osapi/Md5.h"
#include "pres/participant/ParticipantI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

/*
 * Content-filtered topics: a named view of a local topic through a filter
 * compiled once at creation. Readers on it are recorded in the group table;
 * each association hands the reader's service the filter and its flat
 * property with the property's signature.
 */

int PRESParticipant_compareContentFilteredTopicReadOnlyI(const void *left, const void *right)
{
    const PRESParticipantContentFilteredTopicRO *a = (const PRESParticipantContentFilteredTopicRO *)left;
    const PRESParticipantContentFilteredTopicRO *b = (const PRESParticipantContentFilteredTopicRO *)right;
    if (a->relatedTopic != b->relatedTopic) {
        return (uintptr_t)a->relatedTopic < (uintptr_t)b->relatedTopic ? -1 : 1;
    }
    if (a->filterObject != b->filterObject) {
        return (uintptr_t)a->filterObject < (uintptr_t)b->filterObject ? -1 : 1;
    }
    return 0;
}

void PRESParticipant_finalizeContentFilteredTopicRecordI(void *participant, void *, void *, void *readWriteArea,
                                                         REDAWorker *worker)
{
    PRESParticipant *self = (PRESParticipant *)participant;
    PRESParticipantContentFilteredTopicRW *area = (PRESParticipantContentFilteredTopicRW *)readWriteArea;
    if (self->topicFinalizeHook.onFinalize != nullptr && area->handle.userObject != nullptr) {
        self->topicFinalizeHook.onFinalize(self->topicFinalizeHook.data, area->handle.userObject, worker);
    }
    memset(&area->handle, 0, sizeof(area->handle));
    area->topic = nullptr;
    if (area->filterExpression != nullptr) {
        QELOsapiHeap_freeString(area->filterExpression);
        area->filterExpression = nullptr;
    }
    if (area->parameters != nullptr) {
        QELOsapiHeap_freeBufferAligned(area->parameters);
        area->parameters = nullptr;
    }
}

namespace {

const char kFilteredTopicTable[] = "contentFilteredTopic";
const char kFilteredGroupTable[] = "contentFilteredGroup";
const REDAWeakReference kNoFilterReference = REDA_WEAK_REFERENCE_INITIALIZER;
const int32_t kMaximumFilterParameters = 100;

DDS_Boolean passEverySample(void *, void *, const void *, const void *)
{
    return DDS_BOOLEAN_TRUE;
}

void *infoOfNothing(void *, void *, void *)
{
    return nullptr;
}

void finalizeNoCompiledFilter(void *, void *) {}

/* The filter a content-filtered topic gets when its creator names none. */
PRESContentFilter defaultContentFilter()
{
    PRESContentFilter filter;
    memset(&filter, 0, sizeof(filter));
    filter.functions.compile = PRESContentFilter_defaultCompile;
    filter.functions.evaluate = passEverySample;
    filter.functions.evaluateOnSerialized = passEverySample;
    filter.functions.info = infoOfNothing;
    filter.functions.finalize = finalizeNoCompiledFilter;
    filter.policy.filterType = kNoFilterReference;
    filter.policy.filterFlag = 1;
    return filter;
}

void setFunctionsFromType(PRESContentFilterFunctions *functions, const PRESContentFilterType *type)
{
    functions->compile = type->compile;
    functions->evaluate = type->evaluate;
    functions->evaluateOnSerialized = type->evaluateOnSerialized;
    functions->info = type->info;
    functions->finalize = type->finalize;
    functions->filterObject = type->filterData;
}

void setPolicyFromType(PRESContentFilterPolicy *policy, const PRESContentFilterType *type)
{
    policy->evaluate = type->evaluate;
    policy->evaluateOnSerialized = type->evaluateOnSerialized;
    policy->info = type->info;
    policy->finalize = type->finalize;
    policy->filterObject = type->filterData;
    policy->filterFlag = type->flags;
}

/* Appends one terminated string; false (nothing written) when it does not fit in the buffer. */
QELBool appendFilterField(PRESContentFilterProperty *property, char **field, const char *value, int32_t *needed)
{
    const int32_t length = (int32_t)strlen(value) + 1;
    *needed = property->totalLength + length;
    if (*needed > property->capacity) {
        return QEL_FALSE;
    }
    char *place = property->buffer + property->totalLength;
    memcpy(place, value, (size_t)length);
    if (field != nullptr) {
        *field = place;
    }
    property->totalLength += length;
    return QEL_TRUE;
}

} // namespace

QELBool PRESContentFilteredTopic_createFilterProperty(PRESParticipant *self, PRESContentFilterProperty *property,
                                                      const REDAWeakReference *name,
                                                      const PRESParticipantContentFilteredTopicRO *ro,
                                                      const PRESParticipantContentFilteredTopicRW *rw,
                                                      REDAWorker *worker)
{
    PRESTopic *related = ro->relatedTopic;
    const char *relatedName = PRESTopic_getTopicName(related, worker);
    const char *typeName = PRESTopic_getTypeName(related, worker);
    if (relatedName == nullptr || typeName == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_s, "topic name and type name");
        return QEL_FALSE;
    }
    const char *topicName = PRESParticipant_getStringFromStringWeakReference(self, name, worker);
    memset(property, 0, sizeof(*property));
    property->buffer = (char *)REDAFastBufferPool_getBuffer(self->contentFilterPropertyPool, -1);
    if (property->buffer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_BUFFER_FOR_s, "content filter property");
        return QEL_FALSE;
    }
    property->capacity = self->property.resourceLimits.contentFilterPropertyMaxLength;
    const char *filterName = PRESParticipant_getContentFilterTypeName(self, &ro->filterType, worker);
    int32_t needed = 0;
    const char *label = nullptr;
    if (!appendFilterField(property, &property->contentFilterTopicName, topicName == nullptr ? "" : topicName,
                           &needed)) {
        label = "content filter name";
    } else if (!appendFilterField(property, &property->relatedTopicName, relatedName, &needed)) {
        label = "related topic name";
    } else if (filterName == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_s, "filter name");
    } else if (!appendFilterField(property, &property->filterClassName, filterName, &needed)) {
        label = "filter name";
    } else if (!appendFilterField(property, &property->filterExpression,
                                  rw->filterExpression == nullptr ? "" : rw->filterExpression, &needed)) {
        label = "filter expression";
    } else {
        const char *const *parameters = (const char *const *)(const void *)rw->parameters;
        property->parameters = property->buffer + property->totalLength;
        property->parameterCount = rw->parameterCount;
        for (int32_t i = 0; i < rw->parameterCount && label == nullptr; ++i) {
            if (!appendFilterField(property, nullptr, parameters[i], &needed)) {
                label = "filter parameters";
            }
        }
        if (label == nullptr) {
            return QEL_TRUE;
        }
    }
    if (label != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FILTER_PROPERTY_TOO_LONG_sssdd, relatedName, typeName, label,
                needed, property->capacity);
    }
    REDAFastBufferPool_returnBuffer(self->contentFilterPropertyPool, property->buffer);
    memset(property, 0, sizeof(*property));
    return QEL_FALSE;
}

namespace {

/* The cursor on the content-filtered topic of reference with its area taken; null (finished) when it is gone. */
PRESParticipantContentFilteredTopicRW *modifyFilteredTopic(PRESParticipant *self, REDACursor **cursor,
                                                           const REDAWeakReference *reference, REDAWorker *worker)
{
    *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_CONTENT_FILTERED_TOPIC, worker);
    if (*cursor == nullptr) {
        return nullptr;
    }
    if (!REDACursor_gotoWeakReference(*cursor, nullptr, reference)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_INVALID_CONTENT_FILTERED_TOPIC);
        REDACursor_finish(*cursor);
        *cursor = nullptr;
        return nullptr;
    }
    PRESParticipantContentFilteredTopicRW *area =
        (PRESParticipantContentFilteredTopicRW *)REDACursor_modifyReadWriteArea(*cursor, nullptr);
    if (area == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, kFilteredTopicTable);
        REDACursor_finish(*cursor);
        *cursor = nullptr;
    }
    return area;
}

} // namespace

PRESContentFilteredTopic *PRESParticipant_createContentFilteredTopic(PRESParticipant *self, int32_t *status,
                                                                     const char *name, PRESTopic *relatedTopic,
                                                                     const char *expression, void *parameters,
                                                                     int32_t parameterCount, const char *className,
                                                                     const PRESContentFilter *filter,
                                                                     REDAWorker *worker)
{
    *status = PRES_PARTICIPANT_RETCODE_ERROR;
    PRESTypePlugin *plugin = PRESParticipant_getTypePluginFromTopicType(self, relatedTopic, worker);
    if (plugin == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_TYPE_PLUGIN);
        return nullptr;
    }
    const PRESContentFilter record = filter != nullptr ? *filter : defaultContentFilter();
    if (className == nullptr) {
        className = "QELSQLFILTER";
    }
    if (!PRESParticipant_changeLocalEndpointCountInLocalTopic(self, &relatedTopic->self, 1, worker)) {
        return nullptr;
    }
    PRESContentFilterType type;
    memset(&type, 0, sizeof(type));
    REDAWeakReference filterType = kNoFilterReference;
    REDAWeakReference nameReference = kNoFilterReference;
    char *expressionCopy = nullptr;
    REDACursor *cursor = nullptr;
    PRESContentFilteredTopic *result = nullptr;
    QELBool recordMade = QEL_FALSE;
    QELBool typeCounted = QEL_FALSE;
    do {
        if (!PRESParticipant_lookupContentFilterType(self, className, &type, &filterType, 1, worker)) {
            break;
        }
        typeCounted = QEL_TRUE;
        QELOsapiHeap_allocateString(&expressionCopy, strlen(expression == nullptr ? "" : expression));
        if (expressionCopy == nullptr) {
            break;
        }
        strcpy(expressionCopy, expression == nullptr ? "" : expression);
        cursor = PRESParticipant_startAndLockCursorI(self, PRES_PARTICIPANT_CURSOR_CONTENT_FILTERED_TOPIC, worker);
        if (cursor == nullptr) {
            break;
        }
        int32_t stringStatus = 0;
        if (!PRESParticipant_addStringWeakReference(self, &stringStatus, &nameReference, name, worker)) {
            break;
        }
        PRESParticipantContentFilteredTopicRO ro;
        memset(&ro, 0, sizeof(ro));
        ro.filterObject = type.filterData;
        ro.filterType = filterType;
        ro.relatedTopic = relatedTopic;
        int32_t failReason = 0;
        QELBool existed = QEL_FALSE;
        REDAWeakReference own = kNoFilterReference;
        PRESParticipantContentFilteredTopicRW *area =
            (PRESParticipantContentFilteredTopicRW *)REDACursor_assertAndModifyReadWriteArea(
                cursor, &failReason, &existed, &own, &nameReference, &ro, self->recordEA);
        if (area == nullptr) {
            if (failReason == PRES_PARTICIPANT_REDA_NOT_UNIQUE) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_NAME_NOT_UNIQUE_s, name);
                *status = PRES_PARTICIPANT_RETCODE_ALREADY_EXISTS;
            } else {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_ASSERT_s, name);
                *status = PRES_PARTICIPANT_RETCODE_OUT_OF_RESOURCES;
            }
            break;
        }
        if (existed) {
            REDACursor_finishReadWriteArea(cursor);
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_ALREADY_EXISTS_ss, "ContentFilteredTopic", name);
            *status = PRES_PARTICIPANT_RETCODE_ALREADY_EXISTS;
            break;
        }
        recordMade = QEL_TRUE;
        memset(area, 0, sizeof(*area));
        PRESContentFilteredTopic *handle = &area->handle;
        handle->self = own;
        handle->relatedTopic = relatedTopic;
        handle->participant = self;
        handle->userObject = PRESParticipant_userObjectAfterI(area, (int32_t)sizeof(*area),
                                                              &self->property.qos.contentFilteredTopicUserObject);
        area->topic = handle;
        area->filterExpression = expressionCopy;
        expressionCopy = nullptr;
        area->functions = record.functions;
        area->policy = record.policy;
        setFunctionsFromType(&area->functions, &type);
        DDS_TypeCode *typeCode =
            plugin->kind == PRES_TYPEPLUGIN_KIND_DYNAMIC_DATA2 ? (DDS_TypeCode *)plugin->dynamicType : plugin->typeCode;
        DDS_Long error = 0;
        void *compiled = nullptr;
        if (type.compile != nullptr) {
            type.compile(handle, type.filterData, area->filterExpression, (const char *const *)parameters,
                         parameterCount, typeCode, (const char *)plugin->reserved44, nullptr, &error, &compiled);
        }
        area->policy.compiledFilter = compiled;
        area->parameters = (char *)parameters;
        area->parameterCount = parameterCount;
        setPolicyFromType(&area->policy, &type);
        area->policy.doFilter = 1;
        area->policy.owner = handle;
        area->policy.filterType = filterType;
        area->localEndpointCount = 0;
        REDACursor_finishReadWriteArea(cursor);
        if (error != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FILTER_COMPILE_ERROR_d, (int)error);
            *status = error;
            break;
        }
        result = handle;
    } while (false);
    if (result == nullptr && recordMade) {
        REDACursor_removeRecord(cursor, nullptr, nullptr);
    }
    if (cursor != nullptr) {
        REDACursor_finish(cursor);
    }
    if (result != nullptr) {
        *status = PRES_PARTICIPANT_RETCODE_OK;
        return result;
    }
    PRESParticipant_changeLocalEndpointCountInLocalTopic(self, &relatedTopic->self, -1, worker);
    if (typeCounted) {
        PRESParticipant_updateReferenceCountToContentFilterType(self, &filterType, -1, worker);
    }
    if (expressionCopy != nullptr) {
        QELOsapiHeap_freeString(expressionCopy);
    }
    /* The parameter block became the participant's; a removed record's finalisation already freed it. */
    if (!recordMade && parameters != nullptr) {
        QELOsapiHeap_freeBufferAligned(parameters);
    }
    if (!PRES_PARTICIPANT_EMPTY_REFERENCE(&nameReference)) {
        PRESParticipant_removeStringWeakReference(self, &nameReference, worker);
    }
    return nullptr;
}

QELBool PRESContentFilteredTopic_associateReader(PRESContentFilteredTopic *self, void *reader, int32_t *status,
                                                 REDAWorker *worker)
{
    *status = PRES_PARTICIPANT_RETCODE_ERROR;
    PRESParticipant *participant = self->participant;
    /* The group table is locked before the topic's record area is taken: table areas rank below record areas. */
    REDACursor *groups =
        PRESParticipant_startAndLockCursorI(participant, PRES_PARTICIPANT_CURSOR_CONTENT_FILTERED_GROUP, worker);
    if (groups == nullptr) {
        return QEL_FALSE;
    }
    REDACursor *topics = nullptr;
    PRESParticipantContentFilteredTopicRW *area = modifyFilteredTopic(participant, &topics, &self->self, worker);
    if (area == nullptr) {
        REDACursor_finish(groups);
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    bool counted = false;
    PRESContentFilterPolicy policy;
    memset(&policy, 0, sizeof(policy));
    PRESContentFilterProperty property;
    memset(&property, 0, sizeof(property));
    const REDAWeakReference name = *(const REDAWeakReference *)REDACursor_getKey(topics);
    const PRESParticipantContentFilteredTopicRO *ro =
        (const PRESParticipantContentFilteredTopicRO *)REDACursor_getReadOnlyArea(topics);
    PRESService *service = reader == nullptr ? nullptr : ((PRESLocalEndpoint *)reader)->service;
    {
        if (!PRESContentFilteredTopic_createFilterProperty(participant, &property, &name, ro, area, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_COPY_SEQUENCE_FOR_s, "content filtered property data");
        } else {
            PRESParticipantContentFilteredGroupKey key;
            memset(&key, 0, sizeof(key));
            key.name = name;
            key.record = self->self;
            key.reader = reader;
            if (!REDACursor_assertRecord(groups, nullptr, nullptr, nullptr, &key, &service)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_ASSERT_s, kFilteredGroupTable);
            } else {
                ++area->localEndpointCount;
                PRESContentFilterProperty_computeSignature(&property, &area->policy);
                policy = area->policy;
                counted = true;
            }
        }
    }
    REDACursor_finish(topics);
    REDACursor_finish(groups);
    /*
     * The service takes the reader's record area, which ranks below the topic's: it is told once both cursors are
     * finished, with copies of the policy and the property.
     */
    if (counted) {
        ok = service != nullptr && service->notifyOfContentFilterPolicyChange != nullptr &&
             service->notifyOfContentFilterPolicyChange(service, reader, 1, &policy, &property, worker);
        /*
         * A reader the service could not give the filter to is not associated: its destruction only disassociates
         * a reader that holds a filter, and the topic would keep counting it, never to be deleted.
         */
        int32_t undone = 0;
        if (!ok && !PRESContentFilteredTopic_disassociateReader(participant, reader, &undone, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_REMOVE_RECORD_s, kFilteredGroupTable);
        }
    }
    if (property.buffer != nullptr) {
        REDAFastBufferPool_returnBuffer(participant->contentFilterPropertyPool, property.buffer);
    }
    return ok;
}

QELBool PRESContentFilteredTopic_disassociateReader(PRESParticipant *self, void *reader, int32_t *status,
                                                    REDAWorker *worker)
{
    *status = PRES_PARTICIPANT_RETCODE_ERROR;
    REDACursor *groups =
        PRESParticipant_startAndLockCursorI(self, PRES_PARTICIPANT_CURSOR_CONTENT_FILTERED_GROUP, worker);
    if (groups == nullptr) {
        return QEL_FALSE;
    }
    PRESService *service = reader == nullptr ? nullptr : ((PRESLocalEndpoint *)reader)->service;
    QELBool found = QEL_FALSE;
    REDACursor_gotoTop(groups);
    while (!found && REDACursor_gotoNext(groups)) {
        const PRESParticipantContentFilteredGroupKey *key =
            (const PRESParticipantContentFilteredGroupKey *)REDACursor_getKey(groups);
        found = key->reader == reader && *(PRESService *const *)REDACursor_getReadOnlyArea(groups) == service;
    }
    QELBool ok = QEL_TRUE;
    if (found) {
        const PRESParticipantContentFilteredGroupKey key =
            *(const PRESParticipantContentFilteredGroupKey *)REDACursor_getKey(groups);
        REDACursor *topics = nullptr;
        PRESParticipantContentFilteredTopicRW *area = modifyFilteredTopic(self, &topics, &key.record, worker);
        ok = QEL_FALSE;
        if (area != nullptr) {
            if (!REDACursor_removeRecord(groups, nullptr, nullptr)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_REMOVE_RECORD_s, kFilteredGroupTable);
            } else {
                --area->localEndpointCount;
                ok = QEL_TRUE;
            }
            REDACursor_finish(topics);
        }
    }
    REDACursor_finish(groups);
    return ok;
}

QELBool PRESParticipant_destroyContentFilteredTopic(PRESParticipant *self, int32_t *status,
                                                    PRESContentFilteredTopic *topic, REDAWorker *worker)
{
    *status = PRES_PARTICIPANT_RETCODE_ERROR;
    /* The group table is held first, as association holds it: no reader is associated while the count is read. */
    REDACursor *groups =
        PRESParticipant_startAndLockCursorI(self, PRES_PARTICIPANT_CURSOR_CONTENT_FILTERED_GROUP, worker);
    if (groups == nullptr) {
        return QEL_FALSE;
    }
    const REDAWeakReference reference = topic->self;
    REDACursor *topics = nullptr;
    PRESParticipantContentFilteredTopicRW *area = modifyFilteredTopic(self, &topics, &reference, worker);
    if (area == nullptr) {
        REDACursor_finish(groups);
        return QEL_FALSE;
    }
    QELBool removed = QEL_FALSE;
    QELBool alreadyRemoved = QEL_FALSE;
    const REDAWeakReference name = *(const REDAWeakReference *)REDACursor_getKey(topics);
    const PRESParticipantContentFilteredTopicRO ro =
        *(const PRESParticipantContentFilteredTopicRO *)REDACursor_getReadOnlyArea(topics);
    PRESContentFilterPolicy policy = area->policy;
    if (area->localEndpointCount != 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_ENDPOINTS_ON_TOPIC_d, area->localEndpointCount);
        *status = PRES_PARTICIPANT_RETCODE_PRECONDITION_NOT_MET;
        REDACursor_finishReadWriteArea(topics);
    } else {
        REDACursor_finishReadWriteArea(topics);
        /* The removal is made under the table's lock: the clean-up walks the table's removed records. */
        if (!REDACursor_lockTable(topics, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_LOCK_s, kFilteredTopicTable);
        } else {
            removed = REDACursor_removeRecord(topics, nullptr, &alreadyRemoved);
            if (!removed) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_REMOVE_RECORD_s, kFilteredTopicTable);
            }
        }
    }
    REDACursor_finish(topics);
    REDACursor_finish(groups);
    if (!removed) {
        return QEL_FALSE;
    }
    /* Another removal of the same record gave these back already. */
    if (!alreadyRemoved) {
        /* The readers only borrowed the compiled filter: it goes with the topic that compiled it. */
        PRESContentFilter_callFinalize(&policy);
        if (!PRES_PARTICIPANT_EMPTY_REFERENCE(&ro.filterType)) {
            PRESParticipant_updateReferenceCountToContentFilterType(self, &ro.filterType, -1, worker);
        }
        PRESParticipant_changeLocalEndpointCountInLocalTopic(self, &ro.relatedTopic->self, -1, worker);
        PRESParticipant_removeStringWeakReference(self, &name, worker);
    }
    *status = PRES_PARTICIPANT_RETCODE_OK;
    return QEL_TRUE;
}

void *PRESContentFilteredTopic_lookupDataReader(PRESParticipant *self, const char *name, int32_t *related,
                                                REDAWorker *worker)
{
    *related = 0;
    REDACursor *topics = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_CONTENT_FILTERED_TOPIC, worker);
    if (topics == nullptr) {
        return nullptr;
    }
    REDACursor *groups = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_CONTENT_FILTERED_GROUP, worker);
    if (groups == nullptr) {
        REDACursor_finish(topics);
        return nullptr;
    }
    void *reader = nullptr;
    PRESParticipantContentFilteredGroupKey first;
    memset(&first, 0, sizeof(first));
    first.record = kNoFilterReference;
    auto firstReaderOf = [&](const REDAWeakReference *nameReference) -> void * {
        first.name = *nameReference;
        if (!REDACursor_gotoKeyLargerOrEqual(groups, nullptr, &first)) {
            return nullptr;
        }
        const PRESParticipantContentFilteredGroupKey *key =
            (const PRESParticipantContentFilteredGroupKey *)REDACursor_getKey(groups);
        return key->name.manager == nameReference->manager && key->name.slot == nameReference->slot ? key->reader
                                                                                                    : nullptr;
    };
    REDAWeakReference nameReference;
    if (PRESParticipant_lookupStringWeakReference(self, &nameReference, name, worker) &&
        REDACursor_gotoKeyEqual(topics, nullptr, &nameReference)) {
        reader = firstReaderOf(&nameReference);
    }
    if (reader == nullptr) {
        REDACursor_gotoTop(topics);
        while (reader == nullptr && REDACursor_gotoNext(topics)) {
            const PRESParticipantContentFilteredTopicRO *ro =
                (const PRESParticipantContentFilteredTopicRO *)REDACursor_getReadOnlyArea(topics);
            const char *relatedName = PRESTopic_getTopicName(ro->relatedTopic, worker);
            if (relatedName == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, "localTopic");
                break;
            }
            if (strcmp(relatedName, name) == 0) {
                const REDAWeakReference topicName = *(const REDAWeakReference *)REDACursor_getKey(topics);
                reader = firstReaderOf(&topicName);
                if (reader != nullptr) {
                    *related = 1;
                }
            }
        }
    }
    REDACursor_finish(groups);
    REDACursor_finish(topics);
    return reader;
}

const char *PRESContentFilteredTopic_getTopicName(PRESContentFilteredTopic *self, REDAWorker *worker)
{
    REDACursor *cursor =
        PRESParticipant_startCursorI(self->participant, PRES_PARTICIPANT_CURSOR_CONTENT_FILTERED_TOPIC, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    const char *name = nullptr;
    if (!REDACursor_gotoWeakReference(cursor, nullptr, &self->self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_INVALID_CONTENT_FILTERED_TOPIC);
    } else {
        const REDAWeakReference key = *(const REDAWeakReference *)REDACursor_getKey(cursor);
        name = PRESParticipant_getStringFromStringWeakReference(self->participant, &key, worker);
    }
    REDACursor_finish(cursor);
    return name;
}

const char *PRESContentFilteredTopic_getTypeName(PRESContentFilteredTopic *self, REDAWorker *worker)
{
    return PRESTopic_getTypeName(self->relatedTopic, worker);
}

QELBool PRESParticipant_createContentFilteredTopicPolicy(PRESParticipant *self, int32_t *status, void *owner,
                                                         const PRESContentFilterProperty *property,
                                                         PRESContentFilterPolicy *policy,
                                                         const PRESContentFilterPolicy *previous,
                                                         DDS_TypeCode *typeCode, const char *typeName,
                                                         REDAWorker *worker)
{
    *status = PRES_PARTICIPANT_RETCODE_ERROR;
    policy->doFilter = 0;
    if (property == nullptr || property->contentFilterTopicName == nullptr || property->filterExpression == nullptr) {
        return QEL_TRUE;
    }
    if (property->relatedTopicName == nullptr || property->filterClassName == nullptr) {
        return QEL_FALSE;
    }
    /* The property comes from discovery: its strings must end inside it and its parameters fit the array. */
    const char *const end = property->buffer + (property->totalLength < 0 ? 0 : property->totalLength);
    auto terminatedInside = [&](const char *text) {
        return text != nullptr && text >= property->buffer && text < end &&
               memchr(text, '\0', (size_t)(end - text)) != nullptr;
    };
    QELBool wellFormed = property->buffer != nullptr && property->parameterCount >= 0 &&
                         property->parameterCount <= kMaximumFilterParameters &&
                         terminatedInside(property->contentFilterTopicName) &&
                         terminatedInside(property->relatedTopicName) && terminatedInside(property->filterClassName) &&
                         terminatedInside(property->filterExpression);
    const char *parameters[kMaximumFilterParameters];
    const char *next = property->parameters;
    for (int32_t i = 0; wellFormed && i < property->parameterCount; ++i) {
        wellFormed = terminatedInside(next);
        if (wellFormed) {
            parameters[i] = next;
            next += strlen(next) + 1;
        }
    }
    if (!wellFormed) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "content filter property");
        return QEL_FALSE;
    }
    PRESContentFilterType type;
    memset(&type, 0, sizeof(type));
    REDAWeakReference filterType = kNoFilterReference;
    if (!PRESParticipant_lookupContentFilterType(self, property->filterClassName, &type, &filterType, 0, worker)) {
        return QEL_FALSE;
    }
    setPolicyFromType(policy, &type);
    void *previousCompiled = previous == nullptr ? nullptr : previous->compiledFilter;
    const QELBool reuse =
        strcmp(property->filterClassName, "DDSSQL") == 0 || strcmp(property->filterClassName, "DDSSTRINGMATCH") == 0;
    DDS_Long error = 0;
    void *compiled = nullptr;
    if (type.compile != nullptr) {
        type.compile(owner, type.filterData, property->filterExpression, parameters, property->parameterCount, typeCode,
                     typeName, reuse ? previousCompiled : nullptr, &error, &compiled);
    }
    policy->compiledFilter = compiled;
    if (error != 0) {
        if (error == 1) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FILTER_COMPILE_ERROR_d, (int)error);
        } else if (error == 2) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_FILTER_COMPILE_ERROR_d, (int)error);
        }
        *status = error;
        return QEL_FALSE;
    }
    /*
     * The new policy takes the previous one's place, so the previous filter goes here unless the compile handed it
     * back as the new one: the SQL and string-match compiles are offered it, yet build a new program and leave the
     * old one as it was.
     */
    if (previousCompiled != nullptr && (!reuse || compiled != previousCompiled) && type.finalize != nullptr) {
        type.finalize(type.filterData, previousCompiled);
    }
    policy->filterType = filterType;
    policy->doFilter = 1;
    policy->owner = owner;
    PRESContentFilterProperty_computeSignature(property, policy);
    *status = PRES_PARTICIPANT_RETCODE_OK;
    return QEL_TRUE;
}

QELBool PRESContentFilterProperty_copy(PRESContentFilterProperty *destination, const PRESContentFilterProperty *source)
{
    if (source->totalLength > destination->capacity) {
        return QEL_FALSE;
    }
    if (source->totalLength > 0) {
        memcpy(destination->buffer, source->buffer, (size_t)source->totalLength);
    }
    destination->totalLength = source->totalLength;
    auto rebase = [&](const char *pointer) -> char * {
        return pointer == nullptr ? nullptr : destination->buffer + (pointer - source->buffer);
    };
    destination->contentFilterTopicName = rebase(source->contentFilterTopicName);
    destination->relatedTopicName = rebase(source->relatedTopicName);
    destination->filterClassName = rebase(source->filterClassName);
    destination->filterExpression = rebase(source->filterExpression);
    destination->parameters = rebase(source->parameters);
    destination->parameterCount = source->parameterCount;
    return QEL_TRUE;
}

void PRESContentFilterProperty_computeSignature(const PRESContentFilterProperty *property,
                                                PRESContentFilterPolicy *policy)
{
    if (property->totalLength <= 0) {
        memset(policy->signature, 0, sizeof(policy->signature));
        return;
    }
    QELOsapiMd5_compute(policy->signature, property->buffer, (size_t)(property->totalLength - 1));
}

void PRESContentFilter_callFinalize(PRESContentFilterPolicy *policy)
{
    if (policy->finalize != nullptr) {
        policy->finalize(policy->filterObject, policy->compiledFilter);
    }
}
