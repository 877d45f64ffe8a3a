/*
 * Reading one QoS element whose partition names or properties number from
 * 1,000 to 80,000: the time per list element should stay the same as the
 * list grows. Beside it, expat reading the same bytes with no handlers, the
 * floor of any load; the ratio of the two should stay flat as well.
 */
#include <benchmark/benchmark.h>
#include <expat.h>

#include <string>

#include "dds/xml/Parser.h"
#include "dds/xml_qos/ProfileEngine.h"

namespace {

enum ListKind { PARTITION_NAMES, PROPERTIES };

std::string listDocument(ListKind kind, int64_t count)
{
    std::string text = "<dds><qos_library name=\"L\"><qos_profile name=\"P\">";
    if (kind == PARTITION_NAMES) {
        text += "<publisher_qos><partition><name>";
        for (int64_t i = 0; i < count; ++i) {
            text += "<element>partition_" + std::to_string(i) + "</element>";
        }
        text += "</name></partition></publisher_qos>";
    } else {
        text += "<participant_qos><property><value>";
        for (int64_t i = 0; i < count; ++i) {
            text += "<element><name>property." + std::to_string(i) + "</name><value>" + std::to_string(i * 7) +
                    "</value></element>";
        }
        text += "</value></property></participant_qos>";
    }
    return text + "</qos_profile></qos_library></dds>";
}

void perElement(benchmark::State &state, int64_t count, size_t bytes)
{
    state.counters["elements"] = (double)count;
    state.counters["per_element"] =
        benchmark::Counter((double)count * (double)state.iterations(), benchmark::Counter::kIsRate |
                                                                           benchmark::Counter::kInvert);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes);
}

void BM_ReadLongList(benchmark::State &state, ListKind kind)
{
    DDS_XMLQosProfileEngine_install();
    DDS_XMLParser *parser = DDS_XMLParser_new(DDS_BOOLEAN_FALSE);
    std::string document = listDocument(kind, state.range(0));
    const char *pieces[] = {document.c_str()};
    for (auto _ : state) {
        DDS_XMLObject *root = DDS_XMLParser_parse_from_string(parser, nullptr, 0, pieces, 1, nullptr);
        if (root == nullptr) {
            state.SkipWithError("the document was refused");
            break;
        }
        DDS_XMLParser_freeDOM(parser, root);
    }
    perElement(state, state.range(0), document.size());
    DDS_XMLParser_delete(parser);
}

void BM_ExpatSameBytesNoHandlers(benchmark::State &state, ListKind kind)
{
    std::string document = listDocument(kind, state.range(0));
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        if (XML_Parse(parser, document.data(), (int)document.size(), 1) == XML_STATUS_ERROR) {
            state.SkipWithError("expat failed");
        }
        XML_ParserFree(parser);
    }
    perElement(state, state.range(0), document.size());
}

void listSizes(benchmark::internal::Benchmark *benchmark)
{
    for (int64_t count : {1000, 5000, 20000, 40000, 80000}) {
        benchmark->Arg(count);
    }
    benchmark->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_ReadLongList, PartitionNames, PARTITION_NAMES)->Apply(listSizes);
BENCHMARK_CAPTURE(BM_ExpatSameBytesNoHandlers, PartitionNames, PARTITION_NAMES)->Apply(listSizes);
BENCHMARK_CAPTURE(BM_ReadLongList, Properties, PROPERTIES)->Apply(listSizes);
BENCHMARK_CAPTURE(BM_ExpatSameBytesNoHandlers, Properties, PROPERTIES)->Apply(listSizes);

}  // namespace

BENCHMARK_MAIN();
