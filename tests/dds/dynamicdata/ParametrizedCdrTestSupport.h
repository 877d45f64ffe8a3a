#ifndef QEL_TESTS_DDS_DYNAMICDATA_PARAMETRIZEDCDRTESTSUPPORT_H
#define QEL_TESTS_DDS_DYNAMICDATA_PARAMETRIZEDCDRTESTSUPPORT_H

#include <gtest/gtest.h>

#include <vector>

#include "../typecode/TypeCodeTestSupport.h"
#include "cdr/Stream.h"
#include "dds/dynamicdata/DynamicData1TypePlugin.h"
#include "dds/dynamicdata/DynamicDataBufferOptionalMemberTree.h"

/*
 * Byte vectors in and out of the two wire conversions of the first
 * generation. Little-endian throughout unless a test says otherwise.
 */

using Bytes = std::vector<unsigned char>;
using ConversionLogCapture = ModuleLogCapture<&DDSLog_g_masks, DDSLog_setMasks, false>;

inline QELCdrStream streamOver(Bytes &bytes, bool littleEndian = true)
{
    QELCdrStream s;
    QELCdrStream_init(&s);
    QELCdrStream_setBuffer(&s, reinterpret_cast<char *>(bytes.data()), (int32_t)bytes.size());
    QELCdrStream_setEndianness(&s, littleEndian ? 1 : 0);
    return s;
}

inline Bytes written(const QELCdrStream &s)
{
    const unsigned char *start = reinterpret_cast<const unsigned char *>(s.bufferStart);
    return Bytes(start, start + (s.currentPosition - s.bufferStart));
}

inline DDS_DynamicDataTypePluginTypeInfo typeInfoOf(const DDS_TypeCode *type, DDS_Boolean report = DDS_BOOLEAN_TRUE)
{
    return {type, type, type, report};
}

/* Owns the TypeCodes a test made, and the optional-member tree of one sample. */
class ConversionFixture : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (tree_ != nullptr)
            DDS_DynamicDataOptionalMemberTree_delete(tree_);
        for (DDS_TypeCode *tc : types_)
            tcDelete(tc);
    }
    DDS_TypeCode *keep(DDS_TypeCode *tc)
    {
        types_.push_back(tc);
        return tc;
    }
    DDS_TypeCode *longType() { return keep(tcMake(DDS_TK_LONG)); }
    /* struct {long a (id 1); long b (id 2)} of the extensibility asked for. */
    DDS_TypeCode *twoLongs(DDS_ExtensibilityKind extensibility)
    {
        DDS_TypeCode *tc = keep(tcStruct("TwoLongs", extensibility));
        tcAdd(tc, "a", longType(), 1);
        tcAdd(tc, "b", longType(), 2);
        return tc;
    }
    DDS_DynamicDataOptionalMemberTree *tree()
    {
        if (tree_ == nullptr)
            tree_ = DDS_DynamicDataOptionalMemberTree_new(4, -1, 4, 1);
        return tree_;
    }
    DDS_DynamicDataOptionalMemberIterator rootIterator()
    {
        DDS_DynamicDataOptionalMemberTree *t = tree();
        return {t, t->root, t->root, 1, 0};
    }

    /* Wire form of an internal representation; false when the conversion fails. */
    bool toWire(const DDS_TypeCode *type, Bytes internal, Bytes *wire,
                DDS_DynamicDataOptionalMemberIterator *it = nullptr, DDS_Boolean keyOnly = DDS_BOOLEAN_FALSE,
                size_t room = 256)
    {
        Bytes out(room, 0xEE);
        QELCdrStream in = streamOver(internal);
        QELCdrStream o = streamOver(out);
        DDS_DynamicDataTypePluginTypeInfo info = typeInfoOf(type);
        bool ok = DDS_DynamicDataTypePlugin_cdr_to_parametrized_cdr(nullptr, keyOnly, DDS_BOOLEAN_TRUE, nullptr, &in,
                                                                    &o, it, &info, DDS_BOOLEAN_TRUE) != 0;
        *wire = written(o);
        return ok;
    }

    /*
     * Internal representation of a received wire form; the size-only pass
     * must agree with the bytes the real pass writes.
     */
    bool fromWire(const DDS_TypeCode *type, Bytes wire, Bytes *internal, bool acceptUnknown = false,
                  DDS_DynamicDataOptionalMemberIterator *it = nullptr, DDS_Boolean keyOnly = DDS_BOOLEAN_FALSE)
    {
        DDS_DynamicDataTypePluginStreamMemberPositionInfo entries[16] = {};
        uint64_t stamp = 0;
        DDS_DynamicDataTypePluginPositionWindow window{&stamp, 16, entries};
        PRESTypePluginSampleAssignabilityProperty assignability{acceptUnknown ? QEL_TRUE : QEL_FALSE,
                                                                acceptUnknown ? QEL_TRUE : QEL_FALSE};
        DDS_DynamicDataTypePluginTypeInfo info = typeInfoOf(type);
        uint32_t size = 0;
        QELCdrStream sizing = streamOver(wire);
        bool sized = DDS_DynamicDataTypePlugin_parametrized_cdr_to_cdr(&size, &window, nullptr, keyOnly, &sizing,
                                                                       nullptr, &info, &assignability) != 0;
        Bytes out(256, 0xEE);
        QELCdrStream in = streamOver(wire);
        QELCdrStream o = streamOver(out);
        bool ok = DDS_DynamicDataTypePlugin_parametrized_cdr_to_cdr(nullptr, &window, it, keyOnly, &in, &o, &info,
                                                                    &assignability) != 0;
        *internal = written(o);
        if (ok && sized) {
            EXPECT_EQ(size, internal->size()) << "size-only pass disagrees with the bytes written";
        }
        return ok;
    }

    std::vector<DDS_TypeCode *> types_;
    DDS_DynamicDataOptionalMemberTree *tree_ = nullptr;
};

#endif
