#include "dds/sqlfilter/SqlFilterTypeSupportI.h"

#include <string.h>

#include "cdr/Stream.h"
#include "dds/sqlfilter/SqlFilterCompileLogI.h"
#include "dds/sqlfilter/SqlFilterInterpreterI.h"
#include "dds/sqlfilter/SqlFilterLayoutI.h"
#include "dds/sqlfilter/SqlFilterSkipReaderI.h"
#include "dds/sqlfilter/SqlFilterTypeSupportSelectorsI.h"
#include "dds/typecode/TypeCodeFactory.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_SQLFILTER);

/*
 * The deserialization support of a compiled filter: the plug-in tree of the
 * filter sample and one growable buffer that holds each deserialized sample
 * with all its out-of-line parts.
 */
namespace {

const char *const INITIALIZE = "DDS_SqlTypeSupport_initialize";

/* The plug-in of the user sample: the root's member "__data". */
DDS_SqlTypeSupport_DynamicTypePlugin *dataPlugin(const DDS_SqlTypePlugin *self)
{
    const DDS_SqlTypeSupport_DynamicTypePlugin *root = self->rootPlugin;
    if (root == nullptr || root->members == nullptr || root->parameter.value < 1 || root->members[0] == nullptr) {
        return nullptr;
    }
    return root->members[0]->typePlugin;
}

DDS_TypeCode *dataTypeCode(const DDS_SqlTypePlugin *self)
{
    DDS_TCError error = DDS_TC_ERROR_NONE;
    DDS_TypeCode *data = self->filterSampleTypeCode != nullptr
                             ? DDS_TypeCode_member_type(self->filterSampleTypeCode, 0, &error)
                             : nullptr;
    return error == DDS_TC_ERROR_NONE ? data : nullptr;
}

/*
 * The interpreter's records below "__data" and the deserialization program
 * set; the filter-sample TypeCode is recorded only once all of them exist,
 * so a failure leaves the caller owning it with nothing of ours inside.
 */
bool prepareInterpreter(DDS_SqlTypePlugin *self, DDS_SqlTypeSupport_DynamicType *root, DDS_TypeCode *filterSample,
                        DDS_UnsignedLong *fixedSize)
{
    DDS_SqlTypeSupport_DynamicType *data =
        root->memberCount > 0 && root->members[0] != nullptr ? root->members[0]->type : nullptr;
    if (data == nullptr || filterSample == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, INITIALIZE, DDS_SQLFILTER_COMPILE_LOG_INTERNAL_ERROR_s,
                      "failed to configure interpreter");
        return false;
    }
    if (!DDS_SqlTypeInterpreter_generateSampleAccessInfos(self, data, 0, fixedSize)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, INITIALIZE, DDS_SQLFILTER_COMPILE_LOG_INTERNAL_ERROR_s,
                      "failed to configure interpreter");
        return false;
    }
    if (data->typeCode->sampleAccessInfo != nullptr) {
        *fixedSize = data->typeCode->sampleAccessInfo->elementSizes[0];
    }
    QELXCdrProgramSetParameters parameters = DDS_SqlTypeInterpreter_programParameters(DDS_BOOLEAN_FALSE);
    DDS_TypeCodeFactoryTypeCodeProgramsData *set = DDS_TypeCodeFactory_assert_programs_in_global_list(
        DDS_TypeCodeFactory_get_instance(), data->typeCode, &parameters, QEL_XCDR_PROGRAM_DESERIALIZE);
    if (set == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, INITIALIZE, DDS_SQLFILTER_COMPILE_LOG_CREATE_FAILURE_s,
                      "deserialization program");
        DDS_SqlTypeInterpreter_finalizeSampleAccessInfosAndPlugins(data->typeCode);
        return false;
    }
    self->programSet = set;
    if (!DDS_SqlTypeInterpreter_generateTypePlugins(self, data, nullptr)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, INITIALIZE, DDS_SQLFILTER_COMPILE_LOG_CREATE_FAILURE_s, "type plugins");
        DDS_SqlTypeInterpreter_finalizeSampleAccessInfosAndPlugins(data->typeCode);
        return false;
    }
    self->filterSampleTypeCode = filterSample;
    return true;
}

/* A failed initialization: the caller still owns the filter-sample TypeCode, stripped of our records. */
DDS_Boolean abandon(DDS_SqlTypePlugin *self)
{
    if (self->filterSampleTypeCode != nullptr) {
        DDS_SqlTypeInterpreter_finalizeSampleAccessInfosAndPlugins(dataTypeCode(self));
        self->filterSampleTypeCode = nullptr;
    }
    DDS_SqlTypeSupport_finalize(self);
    return DDS_BOOLEAN_FALSE;
}

} // namespace

DDS_Boolean DDS_SqlTypeSupport_initialize(DDS_SqlTypePlugin *self, DDS_SqlTypeSupportGlobalUnionMap *unionMap,
                                          DDS_SqlTypeSupport_DynamicType *root, int32_t minimumBufferSize,
                                          DDS_Boolean trimToSize, DDS_TypeCode *filterSampleTypeCode)
{
    if (self == nullptr || root == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    memset(self, 0, sizeof(*self));
    self->unionMap = unionMap;
    self->rootPlugin = DDS_SqlTypeSupport_create_dynamic_plugin(root, &self->bufferManager.manager);
    DDS_SqlTypeSupport_DynamicTypePlugin *data = dataPlugin(self);
    if (data == nullptr) {
        return abandon(self);
    }
    DDS_UnsignedLong fixedSize = data->size;
    if (!DDS_SqlTypeSupport_g_pluginDeserialization &&
        !prepareInterpreter(self, root, filterSampleTypeCode, &fixedSize)) {
        return abandon(self);
    }
    uint64_t maximum = (uint64_t)fixedSize + DDS_SqlTypeSupport_DynamicType_get_max_extra_size(data, DDS_BOOLEAN_FALSE);
    self->maxBufferSize = maximum >= 2147482624ull ? DDS_SQLFILTER_MAX_EXTRA_SIZE : (uint32_t)maximum;
    uint32_t initialSize = minimumBufferSize == -1 ? self->maxBufferSize : (uint32_t)minimumBufferSize;
    if (initialSize < fixedSize) {
        if (QELLogModuleMasks_getVerbosity(DDSLog_g_masks) & QEL_LOG_LEVEL_LOCAL) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, INITIALIZE, DDS_SQLFILTER_COMPILE_LOG_BUFFER_TOO_SMALL_sdd, INITIALIZE,
                          (int)minimumBufferSize, (int)fixedSize);
        }
        initialSize = fixedSize;
    }
    /*
     * A negative setting other than -1 stays negative, for the buffer manager to refuse: taken unsigned and cut to
     * the largest size it became a buffer of 2 GB for a setting such as -2.
     */
    if (initialSize > DDS_SQLFILTER_MAX_EXTRA_SIZE && minimumBufferSize >= 0) {
        initialSize = DDS_SQLFILTER_MAX_EXTRA_SIZE;
    }
    REDADynamicBufferManagerProperty property = {(int32_t)initialSize, trimToSize ? QEL_TRUE : QEL_FALSE};
    if (!REDADynamicBufferManager_initialize(&self->bufferManager, &property)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, INITIALIZE, DDS_SQLFILTER_COMPILE_LOG_CREATE_FAILURE_s, "allocator manager");
        return abandon(self);
    }
    self->sample = REDABufferManager_getBuffer(&self->bufferManager.manager, (int32_t)fixedSize, 8);
    if (self->sample == nullptr && fixedSize > 0) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, INITIALIZE, DDS_SQLFILTER_COMPILE_LOG_GET_FAILURE_s, "buffer");
        return abandon(self);
    }
    if (!DDS_SqlTypeSupport_g_wholeSampleReading && !DDS_SqlTypeSupport_g_deserializeAll) {
        /* Optional: without it every serialized sample is read whole. */
        self->skipProgram = DDS_SqlFilterSkipProgram_create(data);
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_SqlTypeSupport_finalize(DDS_SqlTypePlugin *self)
{
    if (self == nullptr) {
        return;
    }
    DDS_SqlFilterSkipProgram_delete(self->skipProgram);
    self->skipProgram = nullptr;
    if (self->programSet != nullptr) {
        DDS_TypeCodeFactory_remove_programs_from_global_list(
            DDS_TypeCodeFactory_get_instance(),
            static_cast<DDS_TypeCodeFactoryTypeCodeProgramsData *>(self->programSet));
        self->programSet = nullptr;
    }
    if (self->filterSampleTypeCode != nullptr) {
        DDS_SqlTypeInterpreter_finalizeSampleAccessInfosAndPlugins(dataTypeCode(self));
        DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), self->filterSampleTypeCode, nullptr);
        self->filterSampleTypeCode = nullptr;
    }
    if (self->rootPlugin != nullptr) {
        DDS_SqlTypeSupport_delete_dynamic_plugin(self->rootPlugin);
        self->rootPlugin = nullptr;
    }
    if (self->bufferManager.initialBuffer.start != nullptr || self->bufferManager.extraBuffer.start != nullptr) {
        REDADynamicBufferManager_finalize(&self->bufferManager);
    }
    memset(&self->bufferManager, 0, sizeof(self->bufferManager));
    self->sample = nullptr;
}

DDS_Boolean DDS_SqlTypeSupport_initialize_sample(DDS_SqlTypePlugin *self)
{
    DDS_SqlTypeSupport_DynamicTypePlugin *data = self != nullptr ? dataPlugin(self) : nullptr;
    if (data == nullptr || data->initialize == nullptr || self->sample == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return data->initialize(data, self->sample, 0, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE);
}

DDS_Boolean DDS_SqlTypeSupport_deserialize(DDS_SqlTypePlugin *self, QELCdrStream *stream, void **sample)
{
    DDS_SqlTypeSupport_DynamicTypePlugin *data = self != nullptr ? dataPlugin(self) : nullptr;
    if (data == nullptr || sample == nullptr || *sample == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_SqlTypeSupport_g_pluginDeserialization || self->programSet == nullptr) {
        if (data->deserialize == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
        if (!DDS_SqlTypeSupport_g_pluginInitialization) {
            /* Without the initialize operations, absent optional members must still read as null. */
            memset(*sample, 0, data->size);
        }
        return data->deserialize(data, stream, *sample, 0, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE);
    }
    DDS_TypeCode *dataType = dataTypeCode(self);
    if (dataType == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    /* Absent optional members must read as null references: the block starts zeroed. */
    memset(*sample, 0, data->size);
    DDS_SqlTypeInterpreterTypePlugin *plugin = DDS_SqlTypeInterpreter_getTypePlugin(dataType);
    if (plugin != nullptr && plugin->initializeSample != nullptr &&
        !plugin->initializeSample(*sample, dataType, nullptr, &self->bufferManager.manager, plugin->userData)) {
        return DDS_BOOLEAN_FALSE;
    }
    QELXCdrTypePlugin interpreter;
    memset(&interpreter, 0, sizeof(interpreter));
    interpreter.programs = &static_cast<DDS_TypeCodeFactoryTypeCodeProgramsData *>(self->programSet)->programs;
    interpreter.context.userParam = &self->bufferManager.manager;
    return QELXCdrTypePlugin_deserializeSample(&interpreter, *sample, stream, QEL_FALSE, QEL_TRUE, nullptr) == QEL_TRUE
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}
