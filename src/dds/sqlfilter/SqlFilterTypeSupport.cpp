#include "dds/sqlfilter/SqlFilterTypeSupport.h"

#include <string.h>

#include "dds/sqlfilter/SqlFilterCompileLog.h"
#include "dds/sqlfilter/SqlFilterLayout.h"
#include "dds/sqlfilter/SqlFilterTypeSupportSelectors.h"
#include "dds/typecode/TypeCodeFactory.h"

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

} // namespace

DDS_Boolean DDS_SqlTypeSupport_initialize(DDS_SqlTypePlugin *self, DDS_SqlTypeSupportGlobalUnionMap *unionMap,
                                          DDS_SqlTypeSupport_DynamicType *root, int32_t minimumBufferSize,
                                          DDS_Boolean trimToSize, DDS_TypeCode *)
{
    if (self == nullptr || root == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    memset(self, 0, sizeof(*self));
    self->unionMap = unionMap;
    self->rootPlugin = DDS_SqlTypeSupport_create_dynamic_plugin(root, &self->bufferManager.manager);
    DDS_SqlTypeSupport_DynamicTypePlugin *data = dataPlugin(self);
    if (data == nullptr) {
        DDS_SqlTypeSupport_finalize(self);
        return DDS_BOOLEAN_FALSE;
    }
    /*
     * The fixed size comes from the plug-in tree on both paths: the tree
     * follows the same layout rules the interpreter's records would.
     */
    DDS_UnsignedLong fixedSize = data->size;
    uint64_t maximum = (uint64_t)fixedSize + DDS_SqlTypeSupport_DynamicType_get_max_extra_size(data, DDS_BOOLEAN_FALSE);
    self->maxBufferSize = maximum >= 2147482624ull ? DDS_SQLFILTER_MAX_EXTRA_SIZE : (uint32_t)maximum;
    uint32_t initialSize = minimumBufferSize == -1 ? self->maxBufferSize : (uint32_t)minimumBufferSize;
    if (initialSize < fixedSize) {
        if (DDSLog_g_masks.verbosityMask & QEL_LOG_LEVEL_LOCAL) {
            DDS_SqlFilterCompileLog_error(INITIALIZE, DDS_SQLFILTER_COMPILE_LOG_BUFFER_TOO_SMALL_sdd, INITIALIZE,
                                          (int)minimumBufferSize, (int)fixedSize);
        }
        initialSize = fixedSize;
    }
    if (initialSize > DDS_SQLFILTER_MAX_EXTRA_SIZE) {
        initialSize = DDS_SQLFILTER_MAX_EXTRA_SIZE;
    }
    REDADynamicBufferManagerProperty property = {(int32_t)initialSize, trimToSize ? QEL_TRUE : QEL_FALSE};
    if (!REDADynamicBufferManager_initialize(&self->bufferManager, &property)) {
        DDS_SqlFilterCompileLog_error(INITIALIZE, DDS_SQLFILTER_COMPILE_LOG_CREATE_FAILURE_s, "allocator manager");
        DDS_SqlTypeSupport_finalize(self);
        return DDS_BOOLEAN_FALSE;
    }
    self->sample = REDABufferManager_getBuffer(&self->bufferManager.manager, (int32_t)fixedSize, 8);
    if (self->sample == nullptr && fixedSize > 0) {
        DDS_SqlFilterCompileLog_error(INITIALIZE, DDS_SQLFILTER_COMPILE_LOG_GET_FAILURE_s, "buffer");
        DDS_SqlTypeSupport_finalize(self);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_SqlTypeSupport_finalize(DDS_SqlTypePlugin *self)
{
    if (self == nullptr) {
        return;
    }
    if (self->filterSampleTypeCode != nullptr) {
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
    /*
     * Only the plug-in tree's own operations deserialize here; the
     * interpreter's records for the filter-sample layout are not built.
     */
    if (data->deserialize == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return data->deserialize(data, stream, *sample, 0, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE);
}
