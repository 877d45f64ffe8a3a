/*
 * Readers of content-filtered topics, in the writer's participant and in a
 * second one over loopback, against a model: random samples of a keyed type
 * with integer, string and enumeration members, random filter expressions with
 * parameters, readers that join and leave mid-run, writes and disposals. Each
 * reader must hold exactly the samples whose values pass its filter (none
 * missing, none extra, in order within each instance; with keep-last 1 only the
 * last that passed) with the sample, view and instance states the model gives,
 * whether the writer filters for the readers (having learnt their filters
 * through discovery) or each reader filters what it receives. The model's filter is an evaluator of the grammar the
 * expressions are built from.
 */
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "BuiltinLogCapture.h"
#include "LoopbackParticipant.h"
#include "dds/domain/ContentFilteredTopic.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "support/Eventually.h"
#include "support/KeyedXmlType.h"
#include "support/MatchedCounts.h"
#include "support/TempPath.h"

namespace {

const char *const kRowType = "FilterModelRow";
const double kRowBound = 20;
/* The key of the instance whose writes mark how far a reader has come: every reader's filter passes it. */
const int32_t kMarkerId = 99;
const char *const kColors[3] = {"RED", "GREEN", "BLUE"};

enum : DDS_Long { kRowRead = 1, kRowNotRead = 2 };
enum : DDS_Long { kRowNew = 1, kRowNotNew = 2 };
enum : DDS_Long { kRowAlive = 1, kRowDisposed = 2 };

const char *rowTypeXml()
{
    return "<types>\n"
           "  <enum name=\"Color\"><enumerator name=\"RED\"/><enumerator name=\"GREEN\"/>"
           "<enumerator name=\"BLUE\"/></enum>\n"
           "  <struct name=\"Row\" extensibility=\"final\">\n"
           "    <member name=\"id\" type=\"long\" key=\"true\"/>\n"
           "    <member name=\"a\" type=\"long\"/>\n"
           "    <member name=\"s\" type=\"string\" stringMaxLength=\"16\"/>\n"
           "    <member name=\"c\" type=\"nonBasic\" nonBasicTypeName=\"Color\"/>\n"
           "  </struct>\n"
           "</types>\n";
}

struct Row {
    int32_t id;
    int32_t a;
    std::string s;
    int32_t c;
};

std::string rowText(const Row &row)
{
    return "{" + std::to_string(row.id) + " " + std::to_string(row.a) + " '" + row.s + "' " + kColors[row.c % 3] + "}";
}

/* The Row type from its XML definition, as a dynamic-data type support. */
struct RowType {
    DDS_XMLTypeCodeParser *parser = nullptr;
    DDS_XMLObject *root = nullptr;
    DDS_TypeCode *type = nullptr;
    DDS_ProxyTypeSupport *support = nullptr;

    bool load()
    {
        const std::string path = testTempPath("FilterModelRow.xml");
        FILE *file = fopen(path.c_str(), "wb");
        if (file == nullptr)
            return false;
        fputs(rowTypeXml(), file);
        fclose(file);
        DDS_XMLTypeCodeParser_install_plugin();
        parser = DDS_XMLTypeCodeParser_new_ex(0x7FFFFFFF, 0x7FFFFFFF, nullptr, nullptr, nullptr);
        if (parser != nullptr)
            root = DDS_XMLTypeCodeParser_parse_from_file(parser, nullptr, 0, path.c_str(), nullptr, nullptr);
        unlink(path.c_str());
        DDS_XMLObject *found = root != nullptr ? DDS_XMLObject_lookup(root, "Row") : nullptr;
        type = found != nullptr ? reinterpret_cast<DDS_XMLTypeCode *>(found)->type_code : nullptr;
        DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
        if (type == nullptr || factory == nullptr || factory->xmlPlugin == nullptr)
            return false;
        DDS_DynamicDataTypeProperty property = {};
        property.data.buffer_max_size = -1;
        property.max_size_serialized = 0xFFFFFFFFu;
        property.initialSerializedSize = -1;
        support = factory->xmlPlugin->createDynamicDataTypeSupport(type, &property);
        return support != nullptr;
    }
    void release()
    {
        if (support != nullptr)
            DDS_ProxyTypeSupport_delete(support);
        if (root != nullptr)
            QELXMLParser_freeDOM(&parser->base, root);
        if (parser != nullptr)
            DDS_XMLTypeCodeParser_delete(parser);
        support = nullptr;
        root = nullptr;
        parser = nullptr;
        type = nullptr;
    }
};

bool setRowString(DDS_DynamicData2 *data, const std::string &text)
{
    DDS_DynamicData2MemberValue value;
    if (!keyedMember(data, &value, "s"))
        return false;
    value.value = const_cast<char *>(text.c_str());
    value.length = (uint32_t)text.size() + 1u;
    value.capacity = value.length;
    return data->_plugin.setPrimitive(nullptr, data, &value, "set") == DDS_RETCODE_OK;
}

bool setRow(KeyedSample *sample, const Row &row)
{
    DDS_DynamicData2 *data = sample->data._dynamicData2;
    return sample->made && KeyedSample::setLong(data, "id", row.id) && KeyedSample::setLong(data, "a", row.a) &&
           setRowString(data, row.s) && KeyedSample::setLong(data, "c", row.c);
}

bool getRowNumber(DDS_DynamicData2 *data, const char *name, int32_t *number)
{
    DDS_DynamicData2MemberValue value;
    if (!keyedMember(data, &value, name))
        return false;
    value.value = number;
    value.capacity = sizeof(int32_t);
    value.length = sizeof(int32_t);
    return data->_plugin.getPrimitive(nullptr, data, &value, value.info.memberKind, DDS_BOOLEAN_FALSE, "get") ==
           DDS_RETCODE_OK;
}

bool getRow(const void *sample, Row *row)
{
    DDS_DynamicData2 *data = sample != nullptr ? static_cast<const DDS_DynamicData *>(sample)->_dynamicData2 : nullptr;
    if (data == nullptr || !getRowNumber(data, "id", &row->id) || !getRowNumber(data, "a", &row->a) ||
        !getRowNumber(data, "c", &row->c))
        return false;
    char buffer[32] = {};
    DDS_DynamicData2MemberValue value;
    if (!keyedMember(data, &value, "s"))
        return false;
    value.value = buffer;
    value.capacity = sizeof(buffer);
    if (data->_plugin.getPrimitive(nullptr, data, &value, DDS_TK_STRING, DDS_BOOLEAN_FALSE, "get") != DDS_RETCODE_OK)
        return false;
    row->s = buffer;
    return true;
}

/* One sample as a reader hands it out. */
struct Got {
    bool valid;
    Row row;
    DDS_Long sampleState, viewState, instanceState;
    DDS_InstanceHandle_t handle;
};

/* Reads or takes what the reader holds, all of it, or (handle not null) of the one instance. */
bool readOrTake(DDS_DataReader *reader, bool take, const DDS_InstanceHandle_t *handle, std::vector<Got> *got)
{
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    DDS_Long count = 0;
    const DDS_Boolean doTake = take ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    const DDS_ReturnCode_t rc =
        handle == nullptr
            ? DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE,
                                                   nullptr, sizeof(DDS_DynamicData), -1, DDS_ANY_STATE_MASK,
                                                   DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, doTake)
            : DDS_DataReader_read_or_take_instance_untypedI(
                  reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(DDS_DynamicData),
                  -1, handle, nullptr, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, doTake);
    if (rc == DDS_RETCODE_NO_DATA)
        return true;
    if (rc != DDS_RETCODE_OK)
        return false;
    bool ok = true;
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
        Got each = {info->valid_data != 0, {}, info->sample_state, info->view_state, info->instance_state,
                    info->instance_handle};
        if (each.valid && !getRow(received[i], &each.row))
            ok = false;
        got->push_back(each);
    }
    DDS_DataReader_return_loan_untypedI(reader, received, count, &infos);
    return ok;
}

/* ---- The filter grammar: each expression with its SQL text and its value on a row ---- */

struct Expression {
    std::string sql;
    std::function<bool(const Row &)> holds;
};

/*
 * LIKE and MATCH are one operation here: shell wildcards over ','-separated lists on both sides, a match when some
 * element of the pattern matches some element of the text; % and _ stand for themselves.
 */
std::vector<std::string> listElements(const std::string &text)
{
    std::vector<std::string> elements;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        elements.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return elements;
        start = comma + 1;
    }
}

bool patternMatches(const std::string &text, const std::string &pattern)
{
    for (const std::string &want : listElements(pattern)) {
        for (const std::string &have : listElements(text)) {
            if (fnmatch(want.c_str(), have.c_str(), FNM_NOESCAPE | FNM_PATHNAME) == 0)
                return true;
        }
    }
    return false;
}

const char *const kStrings[] = {"", "a", "ab", "abc", "b", "ba", "xy", "x_y", "b,xy"};
const int kStringCount = (int)(sizeof(kStrings) / sizeof(kStrings[0]));

struct ExpressionMaker {
    std::mt19937 *random;
    std::vector<std::string> *parameters;
    /* Only the key read: the writer may keep such a filter's result per instance. */
    bool keyOnly = false;

    int pick(int n) { return (int)((*random)() % (unsigned)n); }

    /* The operand's text: the literal as written, or a parameter that holds it. */
    std::string operand(const std::string &literal)
    {
        if (pick(2) == 0 || parameters->size() >= 8)
            return literal;
        parameters->push_back(literal);
        return "%" + std::to_string(parameters->size() - 1);
    }

    static bool compare(int op, int order)
    {
        switch (op) {
        case 0:
            return order == 0;
        case 1:
            return order != 0;
        case 2:
            return order < 0;
        case 3:
            return order <= 0;
        case 4:
            return order > 0;
        default:
            return order >= 0;
        }
    }

    Expression leaf()
    {
        static const char *const ops[] = {"=", "<>", "<", "<=", ">", ">="};
        switch (keyOnly ? pick(2) * 3 : pick(5)) {
        case 0: {
            const bool onKey = keyOnly || pick(2) == 0;
            const int op = pick(6);
            const int32_t value = onKey ? pick(5) : pick(7) - 3;
            const std::string name = onKey ? "id" : "a";
            return {name + " " + ops[op] + " " + operand(std::to_string(value)), [onKey, op, value](const Row &row) {
                        const int32_t member = onKey ? row.id : row.a;
                        return compare(op, member < value ? -1 : member > value ? 1 : 0);
                    }};
        }
        case 1: {
            const int op = pick(6);
            const std::string value = kStrings[pick(kStringCount)];
            return {std::string("s ") + ops[op] + " " + operand("'" + value + "'"),
                    [op, value](const Row &row) { return compare(op, strcmp(row.s.c_str(), value.c_str())); }};
        }
        case 2: {
            const bool equal = pick(2) == 0;
            const int value = pick(3);
            return {std::string("c ") + (equal ? "=" : "<>") + " " + operand(std::string("'") + kColors[value] + "'"),
                    [equal, value](const Row &row) { return (row.c == value) == equal; }};
        }
        case 3: {
            const bool onKey = keyOnly || pick(2) == 0;
            const int32_t low = onKey ? pick(5) : pick(7) - 3;
            const int32_t high = low + pick(4);
            const bool negated = pick(3) == 0;
            return {std::string(onKey ? "id " : "a ") + (negated ? "NOT " : "") + "BETWEEN " +
                        operand(std::to_string(low)) + " AND " + operand(std::to_string(high)),
                    [onKey, low, high, negated](const Row &row) {
                        const int32_t member = onKey ? row.id : row.a;
                        return (member >= low && member <= high) != negated;
                    }};
        }
        default: {
            static const char *const patterns[] = {"a*", "*b", "?", "[ab]*", "x?y", "*", "x_y", "a%", "b,ab", "z*,?"};
            const std::string pattern = patterns[pick(10)];
            return {std::string("s ") + (pick(2) == 0 ? "LIKE " : "MATCH ") + operand("'" + pattern + "'"),
                    [pattern](const Row &row) { return patternMatches(row.s, pattern); }};
        }
        }
    }

    Expression make(int depth)
    {
        const int choice = depth > 0 ? pick(6) : 5;
        if (choice < 2) {
            Expression left = make(depth - 1);
            Expression right = make(depth - 1);
            const bool conjunction = choice == 0;
            auto l = left.holds;
            auto r = right.holds;
            return {"(" + left.sql + (conjunction ? " AND " : " OR ") + right.sql + ")",
                    [conjunction, l, r](const Row &row) { return conjunction ? l(row) && r(row) : l(row) || r(row); }};
        }
        if (choice == 2) {
            Expression inner = make(depth - 1);
            auto i = inner.holds;
            return {"NOT (" + inner.sql + ")", [i](const Row &row) { return !i(row); }};
        }
        return leaf();
    }
};

/* ---- The model of one filtered reader ---- */

struct ModelSample {
    Row row;
    bool read;
};

struct ModelInstance {
    DDS_Long viewState = kRowNew;
    DDS_Long instanceState = kRowAlive;
};

struct FilteredReader {
    int side = 0;
    std::string expression;
    std::function<bool(const Row &)> holds;
    DDS_ContentFilteredTopic *topic = nullptr;
    DDS_DataReader *reader = nullptr;
    MatchedCounts matched;
    bool markerKnown = false;
    DDS_InstanceHandle_t markerHandle = {};
    std::vector<ModelSample> held;
    std::map<int32_t, ModelInstance> instances;
};

/* Whether the writer filters for its readers, whether each reader keeps only the last sample per instance, seed. */
using FilterModelParam = std::tuple<bool, bool, uint32_t>;

class ContentFilteredTopicFilterModel : public ::testing::TestWithParam<FilterModelParam>, protected LoopbackPair {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rowType.load());
        static RowType *registering = nullptr;
        registering = &rowType;
        makeDiscovering("ContentFilteredTopicFilterModel", "FilterModelRows", kRowType,
                        [](DDS_DomainParticipant *participant, const char *name) {
                            return registering->support->registerType(participant, name, registering->support->data);
                        });
        ASSERT_FALSE(HasFatalFailure());
        ownSubscriber =
            DDS_DomainParticipant_create_subscriber(participants[0], &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(ownSubscriber, nullptr);
    }
    void TearDown() override
    {
        while (!readers.empty())
            removeReader(0);
        if (ownSubscriber != nullptr)
            EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participants[0], ownSubscriber), DDS_RETCODE_OK);
        if (participants[0] != nullptr)
            deleteAll();
        rowType.release();
    }

    DDS_DataWriter *makeWriter(bool writerFilters)
    {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.reliability.max_blocking_time = {10, 0};
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        if (!writerFilters)
            qos.writer_resource_limits.max_remote_reader_filters = 0;
        DDS_DataWriterListener listener = {};
        listener.listener_data = &writerMatched;
        listener.on_publication_matched = MatchedCounts_onPublicationMatched;
        DDS_DataWriter *made =
            DDS_Publisher_create_datawriter(publisher, topics[0], &qos, &listener, DDS_PUBLICATION_MATCHED_STATUS);
        DDS_DataWriterQos_finalize(&qos);
        return made;
    }

    static bool eventually(const std::function<bool()> &condition)
    {
        return Test_eventually(condition, kRowBound, 0.001);
    }

    bool write(const Row &row)
    {
        KeyedSample sample(rowType.type);
        if (!setRow(&sample, row))
            return false;
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        const bool ok =
            DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample.data, &params) == DDS_RETCODE_OK;
        DDS_WriteParams_t_finalize(&params);
        return ok;
    }

    bool dispose(int32_t id)
    {
        KeyedSample sample(rowType.type);
        return setRow(&sample, {id, 0, "", 0}) &&
               DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, &sample.data, &DDS_HANDLE_NIL, nullptr) ==
                   DDS_RETCODE_OK;
    }

    /*
     * A reliable reader, keep-all or (keepLast) keep-last 1, on side 0 or 1 through the expression with the marker's
     * instance added; null if none.
     */
    FilteredReader *addReader(int side, const Expression &expression, const std::vector<std::string> &parameters)
    {
        auto made = std::make_unique<FilteredReader>();
        made->side = side;
        made->expression = "id = " + std::to_string(kMarkerId) + " OR " + expression.sql;
        made->holds = expression.holds;
        DDS_StringSeq sequence = DDS_SEQUENCE_INITIALIZER;
        if (!parameters.empty() && !DDS_StringSeq_set_length(&sequence, (DDS_Long)parameters.size()))
            return nullptr;
        for (size_t i = 0; i < parameters.size(); ++i)
            *DDS_StringSeq_get_reference(&sequence, (DDS_Long)i) = DDS_String_dup(parameters[i].c_str());
        const std::string name = "FilterModel" + std::to_string(made_++);
        made->topic = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
            participants[side], name.c_str(), topics[side], made->expression.c_str(), &sequence, "DDSSQL");
        DDS_StringSeq_finalize(&sequence);
        if (made->topic == nullptr)
            return nullptr;
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        if (keepLast) {
            qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
            qos.history.depth = 1;
        } else {
            qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        }
        DDS_DataReaderListener listener = {};
        listener.listener_data = &made->matched;
        listener.on_subscription_matched = MatchedCounts_onSubscriptionMatched;
        made->reader =
            DDS_Subscriber_create_datareader(side == 0 ? ownSubscriber : subscriber, &made->topic->description, &qos,
                                             &listener, DDS_SUBSCRIPTION_MATCHED_STATUS);
        DDS_DataReaderQos_finalize(&qos);
        readers.push_back(std::move(made));
        return readers.back()->reader != nullptr ? readers.back().get() : nullptr;
    }

    void removeReader(size_t index)
    {
        FilteredReader &gone = *readers[index];
        if (gone.reader != nullptr) {
            DDS_Subscriber *owner = gone.side == 0 ? ownSubscriber : subscriber;
            EXPECT_EQ(DDS_Subscriber_delete_datareader(owner, gone.reader), DDS_RETCODE_OK);
        }
        if (gone.topic != nullptr) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participants[gone.side], gone.topic),
                      DDS_RETCODE_OK);
        }
        readers.erase(readers.begin() + (long)index);
    }

    RowType rowType;
    DDS_Subscriber *ownSubscriber = nullptr;
    DDS_DataWriter *writer = nullptr;
    MatchedCounts writerMatched;
    std::vector<std::unique_ptr<FilteredReader>> readers;
    int made_ = 0;
    bool keepLast = false;
};

TEST_P(ContentFilteredTopicFilterModel, FilteredReadersHoldWhatPassesTheirFilters)
{
    const bool writerFilters = std::get<0>(GetParam());
    keepLast = std::get<1>(GetParam());
    const uint32_t seed = std::get<2>(GetParam());
    std::mt19937 random(seed);
    const auto pick = [&random](int n) { return (int)(random() % (unsigned)n); };
    std::vector<std::string> history;
    const auto trail = [this, &history, seed, writerFilters]() {
        std::ostringstream text;
        text << "\nseed " << seed << (writerFilters ? " writer filters" : " readers filter")
             << (keepLast ? ", readers keep the last" : ", readers keep all") << ", history:";
        for (const std::string &each : history)
            text << "\n  " << each;
        return text.str();
    };

    writer = makeWriter(writerFilters);
    ASSERT_NE(writer, nullptr);
    int32_t markers = 0;
    std::map<int32_t, bool> written;

    const auto markerNumbers = [](const std::vector<Got> &got) {
        std::string text;
        for (const Got &g : got)
            text += (text.empty() ? "" : ",") + std::to_string(g.row.a);
        return text;
    };
    /* Writes the next marker and waits until every reader has it, all it was sent before delivered. */
    const auto settle = [&]() {
        const int32_t marker = markers++;
        ASSERT_TRUE(write({kMarkerId, marker, "", 0})) << trail();
        for (auto &each : readers) {
            FilteredReader &r = *each;
            bool seen = false;
            std::vector<Got> got;
            const bool arrived = eventually([&]() {
                if (!r.markerKnown) {
                    /* A new reader holds nothing else yet: read it all, take the marker only. */
                    std::vector<Got> all;
                    if (!readOrTake(r.reader, false, nullptr, &all))
                        return false;
                    for (const Got &g : all) {
                        if (g.valid && g.row.id == kMarkerId) {
                            r.markerHandle = g.handle;
                            r.markerKnown = true;
                        }
                    }
                    if (!r.markerKnown)
                        return false;
                }
                std::vector<Got> taken;
                if (!readOrTake(r.reader, true, &r.markerHandle, &taken))
                    return false;
                for (const Got &g : taken) {
                    if (g.valid)
                        got.push_back(g);
                    if (g.valid && g.row.a == marker)
                        seen = true;
                }
                return seen;
            });
            ASSERT_TRUE(arrived) << "marker " << marker << " missing at " << r.expression << trail();
            ASSERT_EQ(got.size(), 1u) << "markers " << markerNumbers(got) << " (writing " << marker << ") at "
                                      << r.expression << trail();
        }
    };

    /* The reader's samples against its model, in order within each instance; a read marks them, a take drops them. */
    const auto check = [&](FilteredReader &r, bool take) {
        std::vector<Got> got;
        ASSERT_TRUE(readOrTake(r.reader, take, nullptr, &got)) << r.expression << trail();
        std::map<int32_t, std::vector<Got>> gotPer;
        for (const Got &g : got) {
            if (g.valid)
                gotPer[g.row.id].push_back(g);
        }
        std::map<int32_t, std::vector<ModelSample *>> wantPer;
        for (ModelSample &m : r.held)
            wantPer[m.row.id].push_back(&m);
        std::ostringstream shown;
        shown << " at " << r.expression << " (side " << r.side << "): got";
        for (const Got &g : got)
            shown << " " << (g.valid ? rowText(g.row) : "invalid") << "/ss" << g.sampleState << "vs" << g.viewState
                  << "is" << g.instanceState;
        shown << "; want";
        for (const ModelSample &m : r.held)
            shown << " " << rowText(m.row) << (m.read ? "r" : "");
        ASSERT_EQ(gotPer.size(), wantPer.size()) << shown.str() << trail();
        for (auto &entry : wantPer) {
            const std::vector<Got> &instanceGot = gotPer[entry.first];
            ASSERT_EQ(instanceGot.size(), entry.second.size()) << shown.str() << trail();
            const ModelInstance &instance = r.instances[entry.first];
            for (size_t i = 0; i < instanceGot.size(); ++i) {
                const Got &g = instanceGot[i];
                const ModelSample &m = *entry.second[i];
                ASSERT_EQ(rowText(g.row), rowText(m.row)) << shown.str() << trail();
                ASSERT_EQ(g.sampleState, m.read ? kRowRead : kRowNotRead) << shown.str() << trail();
                ASSERT_EQ(g.viewState, instance.viewState) << shown.str() << trail();
                ASSERT_EQ(g.instanceState, instance.instanceState) << shown.str() << trail();
            }
        }
        for (auto &entry : wantPer)
            r.instances[entry.first].viewState = kRowNotNew;
        if (take)
            r.held.clear();
        else
            for (ModelSample &m : r.held)
                m.read = true;
    };

    const auto newReader = [&](int side) {
        std::vector<std::string> parameters;
        ExpressionMaker maker{&random, &parameters, pick(3) == 0};
        const Expression expression = maker.make(2);
        std::string text = "reader on side " + std::to_string(side) + ": " + expression.sql + " [";
        for (const std::string &p : parameters)
            text += p + ",";
        history.push_back(text + "]");
        FilteredReader *made = addReader(side, expression, parameters);
        ASSERT_NE(made, nullptr) << trail();
        const int expected = (int)readers.size();
        ASSERT_TRUE(eventually([&]() { return made->matched.reader == 1 && writerMatched.writer == expected; }))
            << trail();
    };

    for (int side = 0; side < 2; ++side) {
        newReader(side);
        ASSERT_FALSE(HasFatalFailure());
    }
    settle();
    ASSERT_FALSE(HasFatalFailure());

    const int kSteps = 200;
    for (int step = 0; step < kSteps; ++step) {
        const int op = pick(20);
        if (op < 9) {
            const int burst = 1 + pick(3);
            for (int i = 0; i < burst; ++i) {
                const Row row = {pick(5), pick(7) - 3, kStrings[pick(kStringCount)], pick(3)};
                history.push_back(std::to_string(step) + ": write " + rowText(row));
                ASSERT_TRUE(write(row)) << trail();
                written[row.id] = true;
                for (auto &each : readers) {
                    if (!each->holds(row))
                        continue;
                    ModelInstance &instance = each->instances[row.id];
                    if (instance.instanceState != kRowAlive) {
                        instance.instanceState = kRowAlive;
                        instance.viewState = kRowNew;
                    }
                    if (keepLast) {
                        auto &held = each->held;
                        held.erase(std::remove_if(held.begin(), held.end(),
                                                  [&row](const ModelSample &m) { return m.row.id == row.id; }),
                                   held.end());
                    }
                    each->held.push_back({row, false});
                }
            }
        } else if (op < 11 && !written.empty()) {
            auto at = written.begin();
            std::advance(at, pick((int)written.size()));
            const int32_t id = at->first;
            history.push_back(std::to_string(step) + ": dispose " + std::to_string(id));
            ASSERT_TRUE(dispose(id)) << trail();
            for (auto &each : readers) {
                auto known = each->instances.find(id);
                if (known != each->instances.end())
                    known->second.instanceState = kRowDisposed;
            }
        } else if (op < 15) {
            const size_t index = (size_t)pick((int)readers.size());
            const bool take = pick(2) == 0;
            history.push_back(std::to_string(step) + (take ? ": take " : ": read ") + readers[index]->expression);
            settle();
            ASSERT_FALSE(HasFatalFailure());
            check(*readers[index], take);
            ASSERT_FALSE(HasFatalFailure());
            continue;
        } else if (op < 18 && readers.size() < 5) {
            newReader(pick(2));
            ASSERT_FALSE(HasFatalFailure());
        } else if (readers.size() > 2) {
            const size_t index = (size_t)pick((int)readers.size());
            history.push_back(std::to_string(step) + ": remove " + readers[index]->expression);
            removeReader(index);
            const int expected = (int)readers.size();
            ASSERT_TRUE(eventually([&]() { return writerMatched.writer == expected; })) << trail();
        }
        settle();
        ASSERT_FALSE(HasFatalFailure());
    }
    /* Everything written reached every reader that is left. */
    settle();
    ASSERT_FALSE(HasFatalFailure());
    for (auto &each : readers) {
        check(*each, true);
        ASSERT_FALSE(HasFatalFailure());
    }
}

/*
 * A writer that filters for a reader of a filter reading sample values evaluates its filter classes on the
 * serialized sample: a class with nothing to evaluate passes no reader, and is no failure that would leave every
 * reader to filter for itself.
 */
class ContentFilteredTopicWriterFilterModel : public ContentFilteredTopicFilterModel {};

TEST_P(ContentFilteredTopicWriterFilterModel, AWriterFilteringOnSerializedSamplesReportsNoFailure)
{
    writer = makeWriter(std::get<0>(GetParam()));
    ASSERT_NE(writer, nullptr);
    FilteredReader *made = addReader(1, {"a > 0", [](const Row &row) { return row.a > 0; }}, {});
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(eventually([&]() { return made->matched.reader == 1 && writerMatched.writer == 1; }));
    PresLogCapture log;
    for (int32_t a : {1, -1, 2})
        ASSERT_TRUE(write({1, a, "ab", 0}));
    std::vector<Got> got;
    ASSERT_TRUE(eventually([&]() { return readOrTake(made->reader, true, nullptr, &got) && got.size() >= 2; }));
    EXPECT_FALSE(log.contains("writer evaluate failed")) << log.output();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].row.a, 1);
    EXPECT_EQ(got[1].row.a, 2);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ContentFilteredTopicFilterModel,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool(), ::testing::Values(1u, 2u)),
                         [](const ::testing::TestParamInfo<FilterModelParam> &info) {
                             return std::string(std::get<0>(info.param) ? "ByTheWriter" : "ByEachReader") +
                                    (std::get<1>(info.param) ? "KeepLast" : "KeepAll") + "Seed" +
                                    std::to_string(std::get<2>(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(Filtering, ContentFilteredTopicWriterFilterModel,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(false), ::testing::Values(0u)),
                         [](const ::testing::TestParamInfo<FilterModelParam> &info) {
                             return std::string(std::get<0>(info.param) ? "ByTheWriter" : "ByEachReader");
                         });

} // namespace
