#include "dds/infrastructure/String.h"
#include "dds/qos/PolicyLog.h"
#include "dds/qos/Property.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

/*
 * Builtin-topic samples take their property and tag lists from pool
 * buffers: one buffer is lent to the list, the core list converted into it,
 * and the buffer given back when the sample is done.
 */
template <typename SEQ, typename T>
struct DDS_PoolLoanOps {
    DDS_Boolean (*loan)(SEQ *, T *, DDS_Long, DDS_Long);
    DDS_Boolean (*unloan)(SEQ *);
    DDS_Boolean (*hasOwnership)(SEQ *);
    T *(*buffer)(SEQ *);
    DDS_Long (*length)(SEQ *);
    DDS_ReturnCode_t (*fromPresentation)(SEQ *, const PRESPropertyQosPolicy *);
};

template <typename SEQ, typename T>
static void DDS_PoolLoan_finalizeT(const DDS_PoolLoanOps<SEQ, T> &ops, SEQ *self, REDAFastBufferPool *pool)
{
    T *buffer = ops.buffer(self);
    if (buffer == nullptr || ops.hasOwnership(self)) {
        return;
    }
    DDS_Long length = ops.length(self);
    for (DDS_Long i = 0; i < length; ++i) {
        DDS_String_free(buffer[i].name);
        DDS_String_free(buffer[i].value);
        buffer[i].name = nullptr;
        buffer[i].value = nullptr;
    }
    if (!ops.unloan(self)) {
        QELLog_log(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE, QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s,
                   "unloan contiguous buffer");
    }
    REDAFastBufferPool_returnBuffer(pool, buffer);
}

template <typename SEQ, typename T>
static DDS_Boolean DDS_PoolLoan_fromPresentationT(const DDS_PoolLoanOps<SEQ, T> &ops, SEQ *self,
                                                  const PRESPropertyQosPolicy *src, REDAFastBufferPool *pool,
                                                  DDS_Long maximum)
{
    /* The pool's buffers must really hold the elements the loan announces. */
    if (maximum < 0 ||
        (uint64_t)maximum * sizeof(T) > (uint64_t)REDAFastBufferPool_getBufferSize(pool)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "element buffer pool");
        return DDS_BOOLEAN_FALSE;
    }
    T *buffer = (T *)REDAFastBufferPool_getBuffer(pool, REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT);
    if (buffer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_LOG_OUT_OF_RESOURCES_s, "element buffer pool");
        return DDS_BOOLEAN_FALSE;
    }
    if (!ops.loan(self, buffer, 0, maximum)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "loan contiguous from element buffer");
        REDAFastBufferPool_returnBuffer(pool, buffer);
        return DDS_BOOLEAN_FALSE;
    }
    if (ops.fromPresentation(self, src) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "sequence");
        DDS_PoolLoan_finalizeT(ops, self, pool);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

static const DDS_PoolLoanOps<DDS_PropertySeq, DDS_Property_t> DDS_PROPERTY_POOL_LOAN_OPS = {
    DDS_PropertySeq_loan_contiguous, DDS_PropertySeq_unloan, DDS_PropertySeq_has_ownership,
    DDS_PropertySeq_get_contiguous_bufferI, DDS_PropertySeq_get_length, DDS_PropertySeq_from_presentation_sequence};

static const DDS_PoolLoanOps<DDS_TagSeq, DDS_Tag_t> DDS_TAG_POOL_LOAN_OPS = {
    DDS_TagSeq_loan_contiguous, DDS_TagSeq_unloan, DDS_TagSeq_has_ownership,
    DDS_TagSeq_get_contiguous_bufferI, DDS_TagSeq_get_length, DDS_TagSeq_from_presentation_sequence};

DDS_Boolean DDS_PropertySeq_from_presentation_sequence_loan_from_pool(DDS_PropertySeq *self,
                                                                      const PRESPropertyQosPolicy *src,
                                                                      REDAFastBufferPool *pool, DDS_Long maximum)
{
    return DDS_PoolLoan_fromPresentationT(DDS_PROPERTY_POOL_LOAN_OPS, self, src, pool, maximum);
}

DDS_Boolean DDS_TagSeq_from_presentation_sequence_loan_from_pool(DDS_TagSeq *self, const PRESPropertyQosPolicy *src,
                                                                 REDAFastBufferPool *pool, DDS_Long maximum)
{
    return DDS_PoolLoan_fromPresentationT(DDS_TAG_POOL_LOAN_OPS, self, src, pool, maximum);
}

void DDS_PropertySeq_finalize_loan_from_pool(DDS_PropertySeq *self, REDAFastBufferPool *pool)
{
    DDS_PoolLoan_finalizeT(DDS_PROPERTY_POOL_LOAN_OPS, self, pool);
}

void DDS_TagSeq_finalize_loan_from_pool(DDS_TagSeq *self, REDAFastBufferPool *pool)
{
    DDS_PoolLoan_finalizeT(DDS_TAG_POOL_LOAN_OPS, self, pool);
}
