#ifndef QEL_TESTS_DDS_SQLFILTER_SQLFILTERFIXTURE_H
#define QEL_TESTS_DDS_SQLFILTER_SQLFILTERFIXTURE_H

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "../../support/ModuleLogCapture.h"
#include "FactoryTypes.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/sqlfilter/SqlFilter.h"

/*
 * A topic type with a member of every comparable shape, and its in-memory
 * sample as a plain C++ record: the filter-sample layout of these members
 * is the platform's own struct layout.
 */
struct TopicSample {
    int32_t a, b, c, x;
    uint32_t u;
    double d;
    const char *name;
    uint8_t flag;
    int64_t ll;
    int32_t color;
    int32_t *opt;
    const char *s;
    int32_t matrix[2][3];
    DDS_LongSeq seq;
    DDS_LongSeq useq;
    int32_t k;
    float f;
    uint64_t ull;
    int16_t sh;
};

using SqlFilterLogCapture = ModuleLogCapture<&DDSLog_g_masks, DDSLog_setMasks, false>;

class SqlFilterFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        qos_ = DDS_SQLFILTER_GENERATOR_QOS_DEFAULT;
        DDS_TypeCode *longType = &DDS_g_tc_long;
        color_ = types_.enumeration("Color", {"RED", "GREEN", "BLUE"});
        topic_ = types_.structure("Topic", {{"a", longType},
                                            {"b", longType},
                                            {"c", longType},
                                            {"x", longType},
                                            {"u", &DDS_g_tc_ulong},
                                            {"d", &DDS_g_tc_double},
                                            {"name", types_.string(64)},
                                            {"flag", &DDS_g_tc_boolean},
                                            {"ll", &DDS_g_tc_longlong},
                                            {"color", color_},
                                            {"opt", longType, false, true},
                                            {"s", types_.string(0x7FFFFFFF)},
                                            {"matrix", types_.array(longType, {2, 3})},
                                            {"seq", types_.sequence(longType, 10)},
                                            {"useq", types_.sequence(longType, 0x7FFFFFFF)},
                                            {"k", longType, true},
                                            {"f", &DDS_g_tc_float},
                                            {"ull", &DDS_g_tc_ulonglong},
                                            {"sh", &DDS_g_tc_short}});
        ASSERT_NE(topic_, nullptr);
        resetSample();
    }

    void resetSample()
    {
        memset(&sample_, 0, sizeof(sample_));
        DDS_LongSeq_initialize(&sample_.seq);
        DDS_LongSeq_initialize(&sample_.useq);
        sample_.name = "";
        memset(&info_, 0, sizeof(info_));
    }

    void releaseSample()
    {
        DDS_LongSeq *sequences[] = {&sample_.seq, &sample_.useq};
        for (DDS_LongSeq *sequence : sequences) {
            if (!sequence->owned) {
                DDS_LongSeq_unloan(sequence);
            }
            DDS_LongSeq_finalize(sequence);
        }
    }

    void TearDown() override
    {
        for (void *program : programs_) {
            DDS_SqlFilter_finalize(&qos_, program);
        }
        programs_.clear();
        releaseSample();
    }

    /* The compile's return code; the program, when there is one, is released at the end of the test. */
    DDS_ReturnCode_t compile(const char *expression, std::vector<const char *> parameters = {},
                             DDS_TypeCode *type = nullptr, void **program = nullptr)
    {
        DDS_StringSeq sequence = DDS_SEQUENCE_INITIALIZER;
        std::vector<DDS_StringPtr> values;
        for (const char *parameter : parameters) {
            values.push_back(const_cast<DDS_StringPtr>(parameter));
        }
        if (!values.empty()) {
            DDS_StringSeq_loan_contiguous(&sequence, values.data(), (DDS_Long)values.size(), (DDS_Long)values.size());
        }
        void *compiled = reinterpret_cast<void *>(0x1);
        DDS_ReturnCode_t result = DDS_SqlFilter_compile_with_mode(&qos_, &compiled, expression, &sequence,
                                                                  type != nullptr ? type : topic_, "", nullptr);
        if (!values.empty()) {
            DDS_StringSeq_unloan(&sequence);
        }
        if (compiled != nullptr) {
            programs_.push_back(compiled);
        }
        program_ = compiled;
        if (program != nullptr) {
            *program = compiled;
        }
        return result;
    }

    bool passes(const void *sample = nullptr)
    {
        return DDS_SqlFilter_evaluate(&qos_, program_, sample != nullptr ? sample : &sample_, &info_) != 0;
    }

    FactoryTypes types_;
    DDS_SqlFilterGeneratorQos qos_;
    DDS_TypeCode *color_ = nullptr;
    DDS_TypeCode *topic_ = nullptr;
    TopicSample sample_;
    DDS_FilterSampleInfo info_;
    void *program_ = nullptr;
    std::vector<void *> programs_;
};

#endif
