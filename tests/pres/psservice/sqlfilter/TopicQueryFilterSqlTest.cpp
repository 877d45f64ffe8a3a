/*
 * A TopicQuery with an SQL filter accepted by a writer: the writer compiles the expression with its parameters
 * for its type, and its publication cycles send exactly the stored samples the filter selects, judged on their
 * serialized form. An expression that cannot be compiled is refused and leaves nothing to publish.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dds/sqlfilter/FactoryTypes.h"
#include "dds/typecode/TypeCode.h"
#include "pres/participant/SqlContentFilterType.h"
#include "pres/psservice/PsWriterTopicQueryFixture.h"

namespace {

class TopicQueryFilterSql : public PsWriterTopicQueryFixture {
protected:
    void SetUp() override
    {
        PsWriterTopicQueryFixture::SetUp();
        DDS_SqlFilter_registerServices();
        qos = *DDS_SqlFilterServices_get()->DDS_SQLFILTER_GENERATOR_QOS_DEFAULT;
        PRESContentFilterType sql = SqlContentFilter_type(&qos, true);
        int32_t reason = 0;
        ASSERT_TRUE(PRESParticipant_registerContentFilterType(participant, &reason, "DDSSQL", &sql, 0, worker));
        /* The stored samples are {id, x}, little-endian; the history judges their bytes. */
        typePlugin.typeCode = types.structure("Row", {{"id", &DDS_g_tc_long}, {"x", &DDS_g_tc_long}});
        ASSERT_NE(nullptr, typePlugin.typeCode);
        history.type.kind = PRES_TYPEPLUGIN_KIND_SERIALIZED;
    }
    /* Writes with these x values, numbered 1 on. */
    void storeValues(const std::vector<int32_t> &values)
    {
        for (int32_t x : values) {
            writes.emplace_back(new StoredWrite((int32_t)writes.size() + 1, QEL_CDR_ENCAPSULATION_ID_CDR_LE, x));
            writes.back()->sample.sn = {0, (uint32_t)writes.size()};
            history.store.stored.push_back(&writes.back()->sample);
        }
        history.store.lastAvailable = {0, (uint32_t)writes.size()};
    }
    /* Dispatches a snapshot TopicQuery with this selection to the writer, as its reception does. */
    bool begin(PRESPsWriter *writer, uint32_t id, const char *expression, std::vector<std::string> parameters,
               const char *className = nullptr)
    {
        std::string expressionCopy = expression;
        std::string classCopy = className != nullptr ? className : "";
        std::vector<char *> pointers;
        for (std::string &p : parameters) {
            pointers.push_back(&p[0]);
        }
        PRESPsServiceRemoteTopicQuery query = {};
        query.selection.filterExpression = &expressionCopy[0];
        query.selection.filterClassName = className != nullptr ? &classCopy[0] : nullptr;
        query.selection.filterParameters.buffer = pointers.empty() ? nullptr : pointers.data();
        query.selection.filterParameters.length = (int32_t)pointers.size();
        query.selection.filterParameters.maximum = (int32_t)pointers.size();
        query.selection.kind = PRES_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT;
        PRESPsInstanceHandle request = {};
        request.length = 16;
        request.isValid = 1;
        int32_t reason = 0;
        return beginPublication(writer, query, psTqGuid(id), request, &reason);
    }
    /* Cycles until the writer has nothing left to publish; the samples sent per TopicQuery are in g_psTqSent. */
    void publishAll(PRESPsWriter *writer)
    {
        QELBool more = QEL_TRUE;
        for (int32_t i = 0; more && i < 100; ++i) {
            ASSERT_TRUE(cycle(writer, &more));
        }
        EXPECT_FALSE(more);
    }

    FactoryTypes types;
    DDS_SqlFilterGeneratorQos qos;
    std::vector<std::unique_ptr<StoredWrite>> writes;
};

TEST_F(TopicQueryFilterSql, EachQueryGetsExactlyTheSamplesItsFilterSelects)
{
    storeValues({3, 9, 5, 12, -7, 6, 5, 40});
    PRESPsWriter *writer = queryWriter(2); /* a few per cycle: the selection survives being resumed */
    ASSERT_NE(nullptr, writer);
    const struct {
        uint32_t id;
        const char *expression;
        std::vector<std::string> parameters;
        std::vector<uint32_t> expected;
    } cases[] = {
        {1, "x > 5", {}, {2, 4, 6, 8}},
        {2, "x > %0", {"5"}, {2, 4, 6, 8}},
        {3, "x BETWEEN %0 AND %1", {"5", "9"}, {2, 3, 6, 7}},
        {4, "x = %0 OR id = %1", {"5", "1"}, {1, 3, 7}},
        {5, "x > %0", {"100"}, {}},
        {6, "@instance_state = alive AND x < 0", {}, {5}},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(begin(writer, c.id, c.expression, c.parameters)) << c.expression;
    }
    publishAll(writer);
    for (const auto &c : cases) {
        EXPECT_EQ(c.expected, g_psTqSent[c.id]) << c.expression;
    }
    EXPECT_EQ(0, REDAInlineList_getSize(&writer->activeTopicQueries)) << "every snapshot completed";
}

/* {long id; double d} under its encapsulation header; appendable in the second encoding: its length first. */
std::vector<unsigned char> TopicQueryFilterSql_measure(uint16_t encapsulation, int32_t id, double d)
{
    const bool little = (encapsulation & 1) != 0;
    const bool second = encapsulation >= QEL_CDR_ENCAPSULATION_ID_CDR2_BE;
    std::vector<unsigned char> bytes = {0, (unsigned char)encapsulation, 0, 0};
    auto put = [&](const void *value, size_t size) {
        const unsigned char *in = static_cast<const unsigned char *>(value);
        for (size_t k = 0; k < size; ++k) {
            bytes.push_back(in[little ? k : size - 1 - k]); /* the host is little-endian */
        }
    };
    if (encapsulation == QEL_CDR_ENCAPSULATION_ID_D_CDR2_BE || encapsulation == QEL_CDR_ENCAPSULATION_ID_D_CDR2_LE) {
        const uint32_t length = 12;
        put(&length, 4);
    }
    put(&id, 4);
    if (!second) {
        bytes.insert(bytes.end(), 4, 0); /* the first encoding aligns the double to 8 from the header's end */
    }
    put(&d, 8);
    return bytes;
}

/*
 * Stored samples {long id; double d} of a final and of an appendable type, in both byte orders and both encodings:
 * the filter reads the double where the header's encoding puts it, so each query gets the samples whose values the
 * same predicate selects, whatever the encapsulation of each.
 */
TEST_F(TopicQueryFilterSql, EachEncapsulationIsReadAsItsHeaderSays)
{
    const struct {
        DDS_ExtensibilityKind extensibility;
        uint16_t encapsulations[4];
    } shapes[] = {
        {DDS_FINAL_EXTENSIBILITY,
         {QEL_CDR_ENCAPSULATION_ID_CDR_BE, QEL_CDR_ENCAPSULATION_ID_CDR_LE, QEL_CDR_ENCAPSULATION_ID_CDR2_BE,
          QEL_CDR_ENCAPSULATION_ID_CDR2_LE}},
        {DDS_EXTENSIBLE_EXTENSIBILITY,
         {QEL_CDR_ENCAPSULATION_ID_CDR_BE, QEL_CDR_ENCAPSULATION_ID_CDR_LE, QEL_CDR_ENCAPSULATION_ID_D_CDR2_BE,
          QEL_CDR_ENCAPSULATION_ID_D_CDR2_LE}},
    };
    const double values[] = {1.5, 2.5, -3.0, 7.25, 0.5, 4.0, 2.5, -0.25};
    const size_t count = sizeof(values) / sizeof(values[0]);
    const struct {
        const char *expression;
        std::vector<std::string> parameters;
        bool (*selects)(int32_t id, double d);
    } cases[] = {
        {"d > 2.0", {}, [](int32_t, double d) { return d > 2.0; }},
        {"d = %0", {"2.5"}, [](int32_t, double d) { return d == 2.5; }},
        {"d BETWEEN %0 AND %1", {"-1", "2"}, [](int32_t, double d) { return d >= -1 && d <= 2; }},
        {"id > 4 AND d < 1", {}, [](int32_t id, double d) { return id > 4 && d < 1; }},
    };
    uint32_t queryId = 1;
    for (const auto &shape : shapes) {
        SCOPED_TRACE(shape.extensibility == DDS_FINAL_EXTENSIBILITY ? "final" : "appendable");
        typePlugin.typeCode = types.structure(shape.extensibility == DDS_FINAL_EXTENSIBILITY ? "Fixed" : "Growing",
                                              shape.extensibility, {{"id", &DDS_g_tc_long}, {"d", &DDS_g_tc_double}});
        ASSERT_NE(nullptr, typePlugin.typeCode);
        std::vector<std::vector<unsigned char>> payloads;
        writes.clear();
        history.store.stored.clear();
        for (size_t i = 0; i < count; ++i) {
            const uint16_t encapsulation = shape.encapsulations[i % 4];
            payloads.push_back(TopicQueryFilterSql_measure(encapsulation, (int32_t)i + 1, values[i]));
            writes.emplace_back(new StoredWrite((int32_t)i + 1, encapsulation));
            StoredWrite &write = *writes.back();
            write.payload.buffer = (char *)payloads.back().data();
            write.payload.length = (int32_t)payloads.back().size();
            if ((encapsulation & 1) == 0) {
                write.sample.flags &= ~HUVA_WRITER_HISTORY_SAMPLE_FLAG_LITTLE_ENDIAN;
            }
            write.sample.sn = {0, (uint32_t)writes.size()};
            history.store.stored.push_back(&write.sample);
        }
        history.store.lastAvailable = {0, (uint32_t)writes.size()};
        PRESPsWriter *writer = queryWriter(3);
        ASSERT_NE(nullptr, writer);
        const uint32_t first = queryId;
        for (const auto &c : cases) {
            ASSERT_TRUE(begin(writer, queryId++, c.expression, c.parameters)) << c.expression;
        }
        publishAll(writer);
        uint32_t id = first;
        for (const auto &c : cases) {
            std::vector<uint32_t> expected;
            for (size_t i = 0; i < count; ++i) {
                if (c.selects((int32_t)i + 1, values[i])) {
                    expected.push_back((uint32_t)i + 1);
                }
            }
            EXPECT_EQ(expected, g_psTqSent[id++]) << c.expression;
        }
    }
}

TEST_F(TopicQueryFilterSql, ALeadingAliveClauseLeavesOutTheInstancesThatAreNotAlive)
{
    storeValues({3, 9, 5, 12, 7});
    HUVA_WriterHistory_Instance alive = {}, disposed = {}, unregistered = {};
    alive.registered = 1;
    disposed.registered = 1;
    disposed.disposed = 1;
    HUVA_WriterHistory_Instance *instances[] = {&alive, &disposed, &unregistered, &alive, &disposed};
    for (size_t i = 0; i < writes.size(); ++i) {
        writes[i]->sample.instance = instances[i];
    }
    PRESPsWriter *writer = queryWriter(-1);
    ASSERT_NE(nullptr, writer);
    const struct {
        uint32_t id;
        const char *expression;
        std::vector<uint32_t> expected;
    } cases[] = {
        {1, "@instance_state = alive", {1, 4}},
        {2, "  @INSTANCE_STATE=Alive and x > 4", {4}},
        {3, "x > 4", {2, 3, 4, 5}},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(begin(writer, c.id, c.expression, {})) << c.expression;
    }
    publishAll(writer);
    for (const auto &c : cases) {
        EXPECT_EQ(c.expected, g_psTqSent[c.id]) << c.expression;
    }
}

TEST_F(TopicQueryFilterSql, AFilterThatCannotBeCompiledIsRefused)
{
    storeValues({3, 9});
    PRESPsWriter *writer = queryWriter(-1);
    ASSERT_NE(nullptr, writer);
    const struct {
        const char *expression;
        std::vector<std::string> parameters;
        const char *className;
    } cases[] = {
        {"x >", {}, nullptr},
        {"nosuchmember > 1", {}, nullptr},
        {"x > %1", {"5"}, nullptr},         /* a parameter it was not given */
        {"x > %0", {"five'"}, nullptr},     /* a parameter that is no value */
        {"x > 5", {}, "NOSUCHFILTERCLASS"}, /* a filter class the participant does not know */
        {"x > 5 AND (x < 3", {}, nullptr},
    };
    uint32_t id = 20;
    for (const auto &c : cases) {
        PsServiceLogCapture log;
        EXPECT_FALSE(begin(writer, id, c.expression, c.parameters, c.className)) << c.expression;
        EXPECT_TRUE(log.contains("content filter policy from topic query")) << c.expression << log.output();
        EXPECT_EQ(0, REDAInlineList_getSize(&writer->activeTopicQueries)) << c.expression;
        ++id;
    }
    publishAll(writer);
    EXPECT_TRUE(g_psTqSent.empty());
}

} // namespace
