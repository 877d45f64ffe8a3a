#include <string.h>

#include "cdr/Stream.h"
#include "dds/sqlfilter/SqlFilter.h"
#include "dds/sqlfilter/SqlFilterCompileLogI.h"
#include "dds/sqlfilter/SqlFilterLayoutI.h"
#include "dds/sqlfilter/SqlFilterSkipReaderI.h"
#include "dds/sqlfilter/SqlFilterTypeSupportI.h"
#include "dds/sqlfilter/SqlFilterTypeSupportSelectorsI.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_SQLFILTER);

/*
 * Evaluation on serialized samples: the sample is deserialized into the
 * program's own buffer, which doubles (from 32 bytes, up to the maximum the
 * type can need) whenever a sample did not fit, and the attempt restarts.
 */
enum DDS_SqlFilterDeserializeOutcome {
    DDS_SQLFILTER_DESERIALIZE_DONE,
    DDS_SQLFILTER_DESERIALIZE_TOO_SMALL,
    DDS_SQLFILTER_DESERIALIZE_FAILED
};

DDS_Boolean DDS_SqlFilter_grow_deserialization_buffer(DDS_SqlTypePlugin *typeSupport)
{
    const char *const METHOD = "DDS_SqlFilter_grow_deserialization_buffer";
    uint32_t current = (uint32_t)typeSupport->bufferManager.manager.size;
    uint32_t maximum = typeSupport->maxBufferSize;
    if (current >= maximum) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, METHOD, DDS_SQLFILTER_COMPILE_LOG_FAILURE_s,
                      "sample exceeds maximum total length");
        return DDS_BOOLEAN_FALSE;
    }
    uint64_t size = current == 0 ? 32u : (uint64_t)current * 2u;
    if (size > maximum) {
        size = maximum;
    }
    if (!REDADynamicBufferManager_ensureCapacity(&typeSupport->bufferManager, (int32_t)size)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, METHOD, DDS_SQLFILTER_COMPILE_LOG_FAILURE_s, "grow buffer");
        return DDS_BOOLEAN_FALSE;
    }
    if (QELLogModuleMasks_getVerbosity(DDSLog_g_masks) & QEL_LOG_LEVEL_LOCAL) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, METHOD, DDS_SQLFILTER_COMPILE_LOG_NEW_SIZE_su, METHOD, (unsigned)size);
    }
    return DDS_BOOLEAN_TRUE;
}

static DDS_SqlFilterDeserializeOutcome deserializeOnce(DDS_SqlTypePlugin *typeSupport, QELCdrStream *stream)
{
    REDABufferManager *manager = &typeSupport->bufferManager.manager;
    /*
     * Rewound, not reset: every block the deserialization takes is zeroed
     * when taken, so clearing the whole buffer (32 KiB by default) for each
     * sample would only cost time.
     */
    manager->currentPosition = manager->bufferStart;
    manager->failureCount = 0;
    const DDS_SqlTypeSupport_DynamicTypePlugin *root = typeSupport->rootPlugin;
    DDS_UnsignedLong size = root->members[0]->typePlugin->size;
    typeSupport->sample = REDABufferManager_getBuffer(manager, (int32_t)size, 8);
    if (typeSupport->sample == nullptr) {
        return DDS_SQLFILTER_DESERIALIZE_TOO_SMALL;
    }
    memset(typeSupport->sample, 0, size);
    if (DDS_SqlTypeSupport_g_pluginInitialization) {
        DDS_SqlTypeSupport_initialize_sample(typeSupport);
    }
    if (DDS_SqlTypeSupport_deserialize(typeSupport, stream, &typeSupport->sample)) {
        return DDS_SQLFILTER_DESERIALIZE_DONE;
    }
    return manager->failureCount > 0 ? DDS_SQLFILTER_DESERIALIZE_TOO_SMALL : DDS_SQLFILTER_DESERIALIZE_FAILED;
}

DDS_Boolean DDS_SqlFilter_deserializeOnce(DDS_SqlTypePlugin *typeSupport, QELCdrStream *stream, DDS_Long *outcome)
{
    DDS_SqlFilterDeserializeOutcome result = deserializeOnce(typeSupport, stream);
    if (outcome != nullptr) {
        *outcome = result;
    }
    return result == DDS_SQLFILTER_DESERIALIZE_DONE ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_SqlFilter_deserializeSample(DDS_SqlTypePlugin *typeSupport, QELCdrStream *stream)
{
    const QELCdrStream saved = *stream;
    for (;;) {
        DDS_SqlFilterDeserializeOutcome outcome = deserializeOnce(typeSupport, stream);
        if (outcome == DDS_SQLFILTER_DESERIALIZE_DONE) {
            return DDS_BOOLEAN_TRUE;
        }
        if (outcome == DDS_SQLFILTER_DESERIALIZE_FAILED || !DDS_SqlFilter_grow_deserialization_buffer(typeSupport)) {
            return DDS_BOOLEAN_FALSE;
        }
        *stream = saved;
    }
}

DDS_Boolean DDS_SqlFilter_evaluateOnSerialized(void *filterData, void *compileData, QELCdrStream *stream,
                                               const DDS_FilterSampleInfo *sampleInfo)
{
    DDS_SqlFilterProgram *program = static_cast<DDS_SqlFilterProgram *>(compileData);
    if (program == nullptr || program->typeSupport.rootPlugin == nullptr || stream == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_SqlTypePlugin *typeSupport = &program->typeSupport;
    if (program->guidOnly) {
        /* GUID comparisons read only the sample information. */
        typeSupport->sample = nullptr;
        return DDS_SqlFilter_evaluate(filterData, compileData, nullptr, sampleInfo);
    }
    /* The used members alone, stepping over the others; anything unusual is the whole-sample path's. */
    if (typeSupport->skipProgram != nullptr && typeSupport->sample != nullptr &&
        DDS_SqlFilterSkipProgram_read(typeSupport->skipProgram, stream, static_cast<char *>(typeSupport->sample))) {
        return DDS_SqlFilter_evaluate(filterData, compileData, typeSupport->sample, sampleInfo);
    }
    const QELCdrStream saved = *stream;
    DDS_Boolean deserialized = DDS_SqlFilter_deserializeSample(typeSupport, stream);
    *stream = saved;
    if (!deserialized) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_SqlFilter_evaluateOnSerialized",
                      DDS_SQLFILTER_COMPILE_LOG_DESERIALIZATION_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_SqlFilter_evaluate(filterData, compileData, typeSupport->sample, sampleInfo);
}
