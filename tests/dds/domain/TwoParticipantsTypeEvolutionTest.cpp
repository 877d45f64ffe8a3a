/*
 * A type changed on one side only, between two participants of one process: the writer's participant knows each
 * type as its first version, the reader's as its second (members added at the end of an appendable structure or
 * dropped from it, or to a nested appendable one; members reordered, added, dropped or made optional in a mutable
 * one; an optional member added to an appendable one; a member renamed, widened or made the key; a string or
 * sequence bound narrowed; an enumerator or a union case added, an enumerator renamed; a key member added or
 * widened; a final structure grown; the type renamed). For each pair and each of the reader's type-consistency
 * settings that matters for it (also as the writer's or the reader's properties that say whether names and bounds
 * are ignored), both sides must agree: matched on both, or refused on both with each side's topic
 * told of the inconsistency. A matched reader gets the writer's values where the members are
 * common, the default of a member the writer lacks, and no value of an optional one it lacks; a value its type
 * cannot hold (past its bound, an enumerator it lacks) drops that sample alone, never read cut or changed; and
 * key members declared in another order still name the instance the reader's own writer names.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/Listener.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "support/KeyedXmlType.h"
#include "support/LoanedSamples.h"
#include "support/MatchedCounts.h"
#include "support/Representations.h"
#include "support/TempPath.h"
#include "support/TestDomain.h"

namespace two_participants_type_evolution {

/* The first versions, the writer's. */
const char *const kWriterTypes =
    "<types>\n"
    "  <module name=\"evo\">\n"
    "    <struct name=\"Same\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Grown\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Shrunk\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" type=\"long\"/>\n"
    "      <member name=\"b\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Shuffled\" extensibility=\"mutable\">\n"
    "      <member name=\"id\" id=\"0\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" id=\"1\" type=\"long\"/>\n"
    "      <member name=\"b\" id=\"2\" type=\"long\"/>\n"
    "      <member name=\"d\" id=\"4\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Optional\" extensibility=\"mutable\">\n"
    "      <member name=\"id\" id=\"0\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" id=\"1\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Renamed\" extensibility=\"mutable\">\n"
    "      <member name=\"id\" id=\"0\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" id=\"1\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Widened\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Rekeyed\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Bounded\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"s\" type=\"string\" stringMaxLength=\"8\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Sequenced\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"v\" type=\"long\" sequenceMaxLength=\"8\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Before\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"InnerGrown\" extensibility=\"appendable\">\n"
    "      <member name=\"x\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"NestGrown\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"inner\" type=\"nonBasic\" nonBasicTypeName=\"evo::InnerGrown\"/>\n"
    "      <member name=\"t\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"InnerShrunk\" extensibility=\"appendable\">\n"
    "      <member name=\"x\" type=\"long\"/>\n"
    "      <member name=\"y\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"NestShrunk\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"inner\" type=\"nonBasic\" nonBasicTypeName=\"evo::InnerShrunk\"/>\n"
    "      <member name=\"t\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"AppendedOptional\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <enum name=\"Hue\" extensibility=\"appendable\">\n"
    "      <enumerator name=\"RED\"/><enumerator name=\"GREEN\"/><enumerator name=\"BLUE\"/>\n"
    "    </enum>\n"
    "    <struct name=\"Painted\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"hue\" type=\"nonBasic\" nonBasicTypeName=\"evo::Hue\"/>\n"
    "    </struct>\n"
    "    <enum name=\"FinalHue\" extensibility=\"final\">\n"
    "      <enumerator name=\"RED\"/><enumerator name=\"GREEN\"/><enumerator name=\"BLUE\"/>\n"
    "    </enum>\n"
    "    <struct name=\"FinalPainted\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"hue\" type=\"nonBasic\" nonBasicTypeName=\"evo::FinalHue\"/>\n"
    "    </struct>\n"
    "    <enum name=\"NamedHue\" extensibility=\"appendable\">\n"
    "      <enumerator name=\"RED\"/><enumerator name=\"GREEN\"/>\n"
    "    </enum>\n"
    "    <struct name=\"NamedPainted\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"hue\" type=\"nonBasic\" nonBasicTypeName=\"evo::NamedHue\"/>\n"
    "    </struct>\n"
    "    <union name=\"Pick\" extensibility=\"appendable\">\n"
    "      <discriminator type=\"long\"/>\n"
    "      <case><caseDiscriminator value=\"1\"/><member name=\"a\" type=\"long\"/></case>\n"
    "      <case><caseDiscriminator value=\"2\"/><member name=\"b\" type=\"long\"/></case>\n"
    "    </union>\n"
    "    <struct name=\"Picked\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"p\" type=\"nonBasic\" nonBasicTypeName=\"evo::Pick\"/>\n"
    "    </struct>\n"
    "    <union name=\"FinalPick\" extensibility=\"final\">\n"
    "      <discriminator type=\"long\"/>\n"
    "      <case><caseDiscriminator value=\"1\"/><member name=\"a\" type=\"long\"/></case>\n"
    "      <case><caseDiscriminator value=\"2\"/><member name=\"b\" type=\"long\"/></case>\n"
    "    </union>\n"
    "    <struct name=\"FinalPicked\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"p\" type=\"nonBasic\" nonBasicTypeName=\"evo::FinalPick\"/>\n"
    "    </struct>\n"
    "    <struct name=\"KeyAdded\" extensibility=\"mutable\">\n"
    "      <member name=\"id\" id=\"0\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" id=\"1\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"KeyWidened\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"FinalGrown\" extensibility=\"final\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"KeyOrder\" extensibility=\"mutable\">\n"
    "      <member name=\"k1\" id=\"1\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"k2\" id=\"2\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" id=\"3\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"MadeOptional\" extensibility=\"mutable\">\n"
    "      <member name=\"id\" id=\"0\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" id=\"1\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"MadeRequired\" extensibility=\"mutable\">\n"
    "      <member name=\"id\" id=\"0\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" id=\"1\" type=\"long\" optional=\"true\"/>\n"
    "      <member name=\"b\" id=\"2\" type=\"long\" optional=\"true\"/>\n"
    "    </struct>\n"
    "    <struct name=\"AppendedMadeOptional\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"InnerMutable\" extensibility=\"mutable\">\n"
    "      <member name=\"x\" id=\"1\" type=\"long\"/>\n"
    "      <member name=\"y\" id=\"2\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"NestMutable\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"inner\" type=\"nonBasic\" nonBasicTypeName=\"evo::InnerMutable\"/>\n"
    "      <member name=\"t\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"NestSequence\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"items\" type=\"nonBasic\" nonBasicTypeName=\"evo::InnerGrown\" sequenceMaxLength=\"4\"/>\n"
    "      <member name=\"t\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"GrownDefaults\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "    </struct>\n"
    "    <struct name=\"MutableDefaults\" extensibility=\"mutable\">\n"
    "      <member name=\"id\" id=\"0\" type=\"long\" key=\"true\"/>\n"
    "    </struct>\n"
    "    <union name=\"Defaulted\" extensibility=\"appendable\">\n"
    "      <discriminator type=\"long\"/>\n"
    "      <case><caseDiscriminator value=\"1\"/><member name=\"a\" type=\"long\"/></case>\n"
    "      <case><caseDiscriminator value=\"2\"/><member name=\"b\" type=\"long\"/></case>\n"
    "    </union>\n"
    "    <struct name=\"DefaultPicked\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"p\" type=\"nonBasic\" nonBasicTypeName=\"evo::Defaulted\"/>\n"
    "    </struct>\n"
    "    <struct name=\"KeyDropped\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"InnerKey\" extensibility=\"appendable\">\n"
    "      <member name=\"x\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"NestKey\" extensibility=\"appendable\">\n"
    "      <member name=\"inner\" type=\"nonBasic\" nonBasicTypeName=\"evo::InnerKey\" key=\"true\"/>\n"
    "      <member name=\"t\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"MutableNestGrown\" extensibility=\"mutable\">\n"
    "      <member name=\"id\" id=\"0\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"inner\" id=\"1\" type=\"nonBasic\" nonBasicTypeName=\"evo::InnerGrown\"/>\n"
    "      <member name=\"t\" id=\"2\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"MutableNestShrunk\" extensibility=\"mutable\">\n"
    "      <member name=\"id\" id=\"0\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"inner\" id=\"1\" type=\"nonBasic\" nonBasicTypeName=\"evo::InnerShrunk\"/>\n"
    "      <member name=\"t\" id=\"2\" type=\"long\"/>\n"
    "    </struct>\n"
    "  </module>\n"
    "</types>\n";

/* The second versions, the reader's. */
const char *const kReaderTypes =
    "<types>\n"
    "  <module name=\"evo\">\n"
    "    <struct name=\"Same\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Grown\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" type=\"long\"/>\n"
    "      <member name=\"b\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Shrunk\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Shuffled\" extensibility=\"mutable\">\n"
    "      <member name=\"id\" id=\"0\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"c\" id=\"3\" type=\"long\"/>\n"
    "      <member name=\"b\" id=\"2\" type=\"long\"/>\n"
    "      <member name=\"a\" id=\"1\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Optional\" extensibility=\"mutable\">\n"
    "      <member name=\"id\" id=\"0\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" id=\"1\" type=\"long\"/>\n"
    "      <member name=\"c\" id=\"3\" type=\"long\" optional=\"true\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Renamed\" extensibility=\"mutable\">\n"
    "      <member name=\"id\" id=\"0\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"alpha\" id=\"1\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Widened\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" type=\"longLong\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Rekeyed\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\"/>\n"
    "      <member name=\"a\" type=\"long\" key=\"true\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Bounded\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"s\" type=\"string\" stringMaxLength=\"4\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Sequenced\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"v\" type=\"long\" sequenceMaxLength=\"4\"/>\n"
    "    </struct>\n"
    "    <struct name=\"After\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"InnerGrown\" extensibility=\"appendable\">\n"
    "      <member name=\"x\" type=\"long\"/>\n"
    "      <member name=\"y\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"NestGrown\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"inner\" type=\"nonBasic\" nonBasicTypeName=\"evo::InnerGrown\"/>\n"
    "      <member name=\"t\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"InnerShrunk\" extensibility=\"appendable\">\n"
    "      <member name=\"x\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"NestShrunk\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"inner\" type=\"nonBasic\" nonBasicTypeName=\"evo::InnerShrunk\"/>\n"
    "      <member name=\"t\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"AppendedOptional\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" type=\"long\"/>\n"
    "      <member name=\"c\" type=\"long\" optional=\"true\"/>\n"
    "    </struct>\n"
    "    <enum name=\"Hue\" extensibility=\"appendable\">\n"
    "      <enumerator name=\"RED\"/><enumerator name=\"GREEN\"/>\n"
    "    </enum>\n"
    "    <struct name=\"Painted\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"hue\" type=\"nonBasic\" nonBasicTypeName=\"evo::Hue\"/>\n"
    "    </struct>\n"
    "    <enum name=\"FinalHue\" extensibility=\"final\">\n"
    "      <enumerator name=\"RED\"/><enumerator name=\"GREEN\"/>\n"
    "    </enum>\n"
    "    <struct name=\"FinalPainted\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"hue\" type=\"nonBasic\" nonBasicTypeName=\"evo::FinalHue\"/>\n"
    "    </struct>\n"
    "    <enum name=\"NamedHue\" extensibility=\"appendable\">\n"
    "      <enumerator name=\"RED\"/><enumerator name=\"VERDE\"/>\n"
    "    </enum>\n"
    "    <struct name=\"NamedPainted\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"hue\" type=\"nonBasic\" nonBasicTypeName=\"evo::NamedHue\"/>\n"
    "    </struct>\n"
    "    <union name=\"Pick\" extensibility=\"appendable\">\n"
    "      <discriminator type=\"long\"/>\n"
    "      <case><caseDiscriminator value=\"1\"/><member name=\"a\" type=\"long\"/></case>\n"
    "    </union>\n"
    "    <struct name=\"Picked\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"p\" type=\"nonBasic\" nonBasicTypeName=\"evo::Pick\"/>\n"
    "    </struct>\n"
    "    <union name=\"FinalPick\" extensibility=\"final\">\n"
    "      <discriminator type=\"long\"/>\n"
    "      <case><caseDiscriminator value=\"1\"/><member name=\"a\" type=\"long\"/></case>\n"
    "    </union>\n"
    "    <struct name=\"FinalPicked\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"p\" type=\"nonBasic\" nonBasicTypeName=\"evo::FinalPick\"/>\n"
    "    </struct>\n"
    "    <struct name=\"KeyAdded\" extensibility=\"mutable\">\n"
    "      <member name=\"id\" id=\"0\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" id=\"1\" type=\"long\" key=\"true\"/>\n"
    "    </struct>\n"
    "    <struct name=\"KeyWidened\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"longLong\" key=\"true\"/>\n"
    "      <member name=\"a\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"FinalGrown\" extensibility=\"final\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" type=\"long\"/>\n"
    "      <member name=\"b\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"KeyOrder\" extensibility=\"mutable\">\n"
    "      <member name=\"k2\" id=\"2\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" id=\"3\" type=\"long\"/>\n"
    "      <member name=\"k1\" id=\"1\" type=\"long\" key=\"true\"/>\n"
    "    </struct>\n"
    "    <struct name=\"MadeOptional\" extensibility=\"mutable\">\n"
    "      <member name=\"id\" id=\"0\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" id=\"1\" type=\"long\" optional=\"true\"/>\n"
    "    </struct>\n"
    "    <struct name=\"MadeRequired\" extensibility=\"mutable\">\n"
    "      <member name=\"id\" id=\"0\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" id=\"1\" type=\"long\"/>\n"
    "      <member name=\"b\" id=\"2\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"AppendedMadeOptional\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" type=\"long\" optional=\"true\"/>\n"
    "    </struct>\n"
    "    <struct name=\"InnerMutable\" extensibility=\"mutable\">\n"
    "      <member name=\"y\" id=\"2\" type=\"long\"/>\n"
    "      <member name=\"z\" id=\"3\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"NestMutable\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"inner\" type=\"nonBasic\" nonBasicTypeName=\"evo::InnerMutable\"/>\n"
    "      <member name=\"t\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"NestSequence\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"items\" type=\"nonBasic\" nonBasicTypeName=\"evo::InnerGrown\" sequenceMaxLength=\"4\"/>\n"
    "      <member name=\"t\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <enum name=\"Counted\"><enumerator name=\"ONE\" value=\"1\"/><enumerator name=\"TWO\" value=\"2\"/></enum>\n"
    "    <struct name=\"GrownDefaults\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"s\" type=\"string\"/>\n"
    "      <member name=\"count\" type=\"nonBasic\" nonBasicTypeName=\"evo::Counted\"/>\n"
    "      <member name=\"d\" type=\"long\" default=\"9\"/>\n"
    "    </struct>\n"
    "    <struct name=\"MutableDefaults\" extensibility=\"mutable\">\n"
    "      <member name=\"id\" id=\"0\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"s\" id=\"1\" type=\"string\"/>\n"
    "      <member name=\"count\" id=\"2\" type=\"nonBasic\" nonBasicTypeName=\"evo::Counted\"/>\n"
    "      <member name=\"d\" id=\"3\" type=\"long\" default=\"9\"/>\n"
    "    </struct>\n"
    "    <union name=\"Defaulted\" extensibility=\"appendable\">\n"
    "      <discriminator type=\"long\"/>\n"
    "      <case><caseDiscriminator value=\"1\"/><member name=\"a\" type=\"long\"/></case>\n"
    "      <case><caseDiscriminator value=\"default\"/><member name=\"s\" type=\"string\"/></case>\n"
    "    </union>\n"
    "    <struct name=\"DefaultPicked\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"p\" type=\"nonBasic\" nonBasicTypeName=\"evo::Defaulted\"/>\n"
    "    </struct>\n"
    "    <struct name=\"KeyDropped\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\"/>\n"
    "      <member name=\"a\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"InnerKey\" extensibility=\"appendable\">\n"
    "      <member name=\"x\" type=\"long\"/>\n"
    "      <member name=\"y\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"NestKey\" extensibility=\"appendable\">\n"
    "      <member name=\"inner\" type=\"nonBasic\" nonBasicTypeName=\"evo::InnerKey\" key=\"true\"/>\n"
    "      <member name=\"t\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"MutableNestGrown\" extensibility=\"mutable\">\n"
    "      <member name=\"id\" id=\"0\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"inner\" id=\"1\" type=\"nonBasic\" nonBasicTypeName=\"evo::InnerGrown\"/>\n"
    "      <member name=\"t\" id=\"2\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"MutableNestShrunk\" extensibility=\"mutable\">\n"
    "      <member name=\"id\" id=\"0\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"inner\" id=\"1\" type=\"nonBasic\" nonBasicTypeName=\"evo::InnerShrunk\"/>\n"
    "      <member name=\"t\" id=\"2\" type=\"long\"/>\n"
    "    </struct>\n"
    "  </module>\n"
    "</types>\n";

/* A long, enumeration, short or string member of a sample a reader handed out, as text: "-" when absent. */
std::string memberValueText(const DDS_DynamicData *sample, const char *name)
{
    DDS_DynamicData2MemberValue value;
    if (!keyedMember(sample->_dynamicData2, &value, name))
        return "(no member)";
    return value.info.memberKind == DDS_TK_STRING ? keyedTextMember(sample, name) : keyedLongMember(sample, name);
}

/* Changes the reader's type-consistency policy from its defaults. */
typedef void (*Consistency)(DDS_TypeConsistencyEnforcementQosPolicy *policy);

struct EvolutionCase {
    const char *label;
    const char *writerType; /* a type of kWriterTypes, registered under its name */
    const char *readerType; /* a type of kReaderTypes */
    Consistency consistency;
    bool matches;
    /* What the writer writes: member name and value; then what the reader reads: name and value, "-" absent. */
    std::vector<std::pair<const char *, int32_t>> written;
    std::vector<std::pair<const char *, std::string>> read;
    /*
     * Only when the writer offers XCDR2 alone: under XCDR an appendable structure carries no length, so one nested
     * in another cannot differ in its members.
     */
    bool delimitedOnly = false;
    /* A "dds.type_consistency" property of the writer's, its value "true" or "false"; none when null. */
    const char *writerProperty = nullptr;
    const char *writerPropertyValue = nullptr;
    /* Likewise of the reader's. */
    const char *readerProperty = nullptr;
    const char *readerPropertyValue = nullptr;
};

void defaults(DDS_TypeConsistencyEnforcementQosPolicy *) {}
void preventWidening(DDS_TypeConsistencyEnforcementQosPolicy *policy)
{
    policy->prevent_type_widening = DDS_BOOLEAN_TRUE;
}
void disallowCoercion(DDS_TypeConsistencyEnforcementQosPolicy *policy)
{
    policy->kind = DDS_DISALLOW_TYPE_COERCION;
}
void ignoreNames(DDS_TypeConsistencyEnforcementQosPolicy *policy)
{
    policy->ignore_member_names = DDS_BOOLEAN_TRUE;
}
void ignoreLiteralNames(DDS_TypeConsistencyEnforcementQosPolicy *policy)
{
    policy->ignore_enum_literal_names = DDS_BOOLEAN_TRUE;
}
void keepStringBounds(DDS_TypeConsistencyEnforcementQosPolicy *policy)
{
    policy->ignore_string_bounds = DDS_BOOLEAN_FALSE;
}
void keepSequenceBounds(DDS_TypeConsistencyEnforcementQosPolicy *policy)
{
    policy->ignore_sequence_bounds = DDS_BOOLEAN_FALSE;
}
void forceValidation(DDS_TypeConsistencyEnforcementQosPolicy *policy)
{
    policy->force_type_validation = DDS_BOOLEAN_TRUE;
}

const std::vector<EvolutionCase> &cases()
{
    static const std::vector<EvolutionCase> table = {
        {"identical, coercion disallowed",
         "evo::Same",
         "evo::Same",
         disallowCoercion,
         true,
         {{"id", 1}, {"a", 2}},
         {{"id", "1"}, {"a", "2"}}},
        {"appendable grown: the added member at its default",
         "evo::Grown",
         "evo::Grown",
         defaults,
         true,
         {{"id", 1}, {"a", 2}},
         {{"id", "1"}, {"a", "2"}, {"b", "0"}}},
        {"appendable grown, type validation forced",
         "evo::Grown",
         "evo::Grown",
         forceValidation,
         true,
         {{"id", 1}, {"a", 2}},
         {{"id", "1"}, {"a", "2"}, {"b", "0"}}},
        {"appendable grown, widening prevented", "evo::Grown", "evo::Grown", preventWidening, false, {}, {}},
        {"appendable grown, coercion disallowed", "evo::Grown", "evo::Grown", disallowCoercion, false, {}, {}},
        {"appendable grown by a string, an enumeration and a member with a default: each at its default",
         "evo::GrownDefaults",
         "evo::GrownDefaults",
         defaults,
         true,
         {{"id", 1}},
         {{"id", "1"}, {"s", ""}, {"count", "1"}, {"d", "9"}}},
        {"mutable grown by a string, an enumeration and a member with a default: each at its default",
         "evo::MutableDefaults",
         "evo::MutableDefaults",
         defaults,
         true,
         {{"id", 1}},
         {{"id", "1"}, {"s", ""}, {"count", "1"}, {"d", "9"}}},
        {"appendable shrunk: the trailing member dropped",
         "evo::Shrunk",
         "evo::Shrunk",
         defaults,
         true,
         {{"id", 1}, {"a", 2}, {"b", 3}},
         {{"id", "1"}, {"a", "2"}}},
        {"appendable shrunk, widening prevented",
         "evo::Shrunk",
         "evo::Shrunk",
         preventWidening,
         true,
         {{"id", 1}, {"a", 2}, {"b", 3}},
         {{"id", "1"}, {"a", "2"}}},
        {"mutable reordered, one added, one dropped",
         "evo::Shuffled",
         "evo::Shuffled",
         defaults,
         true,
         {{"id", 1}, {"a", 2}, {"b", 3}, {"d", 4}},
         {{"id", "1"}, {"a", "2"}, {"b", "3"}, {"c", "0"}}},
        {"mutable with a member added, widening prevented",
         "evo::Shuffled",
         "evo::Shuffled",
         preventWidening,
         false,
         {},
         {}},
        {"mutable with an optional member added: absent",
         "evo::Optional",
         "evo::Optional",
         defaults,
         true,
         {{"id", 1}, {"a", 2}},
         {{"id", "1"}, {"a", "2"}, {"c", "-"}}},
        {"mutable with an optional member added, widening prevented",
         "evo::Optional",
         "evo::Optional",
         preventWidening,
         true,
         {{"id", 1}, {"a", 2}},
         {{"id", "1"}, {"a", "2"}, {"c", "-"}}},
        {"mutable member made optional",
         "evo::MadeOptional",
         "evo::MadeOptional",
         defaults,
         true,
         {{"id", 1}, {"a", 2}},
         {{"id", "1"}, {"a", "2"}}},
        {"mutable members made required: one written, one absent at its default",
         "evo::MadeRequired",
         "evo::MadeRequired",
         defaults,
         true,
         {{"id", 1}, {"a", 2}},
         {{"id", "1"}, {"a", "2"}, {"b", "0"}}},
        {"appendable member made optional",
         "evo::AppendedMadeOptional",
         "evo::AppendedMadeOptional",
         defaults,
         false,
         {},
         {}},
        {"member renamed", "evo::Renamed", "evo::Renamed", defaults, false, {}, {}},
        {"member renamed, the writer's property keeping names",
         "evo::Renamed",
         "evo::Renamed",
         defaults,
         false,
         {},
         {},
         false,
         "dds.type_consistency.ignore_member_names",
         "false"},
        {"sequence bound narrowed, bounds kept, the writer's property keeping them",
         "evo::Sequenced",
         "evo::Sequenced",
         keepSequenceBounds,
         false,
         {},
         {},
         false,
         "dds.type_consistency.ignore_sequence_bounds",
         "false"},
        {"member renamed, the reader's property ignoring names",
         "evo::Renamed",
         "evo::Renamed",
         defaults,
         true,
         {{"id", 1}, {"a", 2}},
         {{"id", "1"}, {"alpha", "2"}},
         false,
         nullptr,
         nullptr,
         "dds.type_consistency.ignore_member_names",
         "true"},
        {"string bound narrowed, the reader's property keeping bounds",
         "evo::Bounded",
         "evo::Bounded",
         defaults,
         false,
         {},
         {},
         false,
         nullptr,
         nullptr,
         "dds.type_consistency.ignore_sequence_bounds",
         "false"},
        {"member renamed, names ignored",
         "evo::Renamed",
         "evo::Renamed",
         ignoreNames,
         true,
         {{"id", 1}, {"a", 2}},
         {{"id", "1"}, {"alpha", "2"}}},
        {"member widened from long to long long", "evo::Widened", "evo::Widened", defaults, false, {}, {}},
        {"key moved to another member", "evo::Rekeyed", "evo::Rekeyed", defaults, false, {}, {}},
        {"string bound narrowed, bounds ignored",
         "evo::Bounded",
         "evo::Bounded",
         defaults,
         true,
         {{"id", 1}},
         {{"id", "1"}}},
        {"string bound narrowed, bounds kept", "evo::Bounded", "evo::Bounded", keepStringBounds, false, {}, {}},
        {"sequence bound narrowed, bounds ignored",
         "evo::Sequenced",
         "evo::Sequenced",
         defaults,
         true,
         {{"id", 1}},
         {{"id", "1"}}},
        {"sequence bound narrowed, bounds kept", "evo::Sequenced", "evo::Sequenced", keepSequenceBounds, false, {}, {}},
        {"nested appendable grown: what follows it still read",
         "evo::NestGrown",
         "evo::NestGrown",
         defaults,
         true,
         {{"id", 1}, {"t", 7}},
         {{"id", "1"}, {"t", "7"}},
         true},
        {"nested appendable shrunk: its extra member skipped",
         "evo::NestShrunk",
         "evo::NestShrunk",
         defaults,
         true,
         {{"id", 1}, {"t", 7}},
         {{"id", "1"}, {"t", "7"}},
         true},
        {"nested mutable reordered, one added, one dropped: what follows it still read",
         "evo::NestMutable",
         "evo::NestMutable",
         defaults,
         true,
         {{"id", 1}, {"t", 7}},
         {{"id", "1"}, {"t", "7"}}},
        {"sequence of a grown appendable structure",
         "evo::NestSequence",
         "evo::NestSequence",
         defaults,
         true,
         {{"id", 1}, {"t", 7}},
         {{"id", "1"}, {"t", "7"}},
         true},
        {"appendable grown inside a mutable structure: what follows it still read",
         "evo::MutableNestGrown",
         "evo::MutableNestGrown",
         defaults,
         true,
         {{"id", 1}, {"t", 7}},
         {{"id", "1"}, {"t", "7"}}},
        {"appendable shrunk inside a mutable structure: its extra member skipped",
         "evo::MutableNestShrunk",
         "evo::MutableNestShrunk",
         defaults,
         true,
         {{"id", 1}, {"t", 7}},
         {{"id", "1"}, {"t", "7"}}},
        {"appendable with an optional member added: absent",
         "evo::AppendedOptional",
         "evo::AppendedOptional",
         defaults,
         true,
         {{"id", 1}, {"a", 2}},
         {{"id", "1"}, {"a", "2"}, {"c", "-"}}},
        {"appendable with an optional member added, widening prevented",
         "evo::AppendedOptional",
         "evo::AppendedOptional",
         preventWidening,
         true,
         {{"id", 1}, {"a", 2}},
         {{"id", "1"}, {"a", "2"}, {"c", "-"}}},
        {"appendable enumeration grown",
         "evo::Painted",
         "evo::Painted",
         defaults,
         true,
         {{"id", 1}, {"hue", 1}},
         {{"id", "1"}, {"hue", "1"}}},
        {"final enumeration grown", "evo::FinalPainted", "evo::FinalPainted", defaults, false, {}, {}},
        {"enumerator renamed", "evo::NamedPainted", "evo::NamedPainted", defaults, false, {}, {}},
        {"enumerator renamed, literal names ignored",
         "evo::NamedPainted",
         "evo::NamedPainted",
         ignoreLiteralNames,
         true,
         {{"id", 1}, {"hue", 1}},
         {{"id", "1"}, {"hue", "1"}}},
        {"appendable union with a case more",
         "evo::Picked",
         "evo::Picked",
         defaults,
         true,
         {{"id", 1}},
         {{"id", "1"}},
         true},
        {"union case the reader's default case of another type would take",
         "evo::DefaultPicked",
         "evo::DefaultPicked",
         defaults,
         false,
         {},
         {}},
        {"nested key structure grown", "evo::NestKey", "evo::NestKey", defaults, false, {}, {}},
        {"key dropped", "evo::KeyDropped", "evo::KeyDropped", defaults, false, {}, {}},
        {"final union with a case more", "evo::FinalPicked", "evo::FinalPicked", defaults, false, {}, {}},
        {"mutable with a key member more", "evo::KeyAdded", "evo::KeyAdded", defaults, false, {}, {}},
        {"key widened from long to long long", "evo::KeyWidened", "evo::KeyWidened", defaults, false, {}, {}},
        {"final with a member more", "evo::FinalGrown", "evo::FinalGrown", defaults, false, {}, {}},
        {"type renamed", "evo::Before", "evo::After", defaults, true, {{"id", 1}, {"a", 2}}, {{"id", "1"}, {"a", "2"}}},
    };
    return table;
}

/*
 * A writer's value that its reader's type cannot hold, though the types match: a string or a sequence past the
 * reader's bound (which the default consistency settings ignore), an enumerator the reader's enumeration lacks.
 */
struct Member {
    const char *name;
    int32_t number;               /* a long or an enumerator, unless one of the two below is set */
    const char *text;             /* a string */
    std::vector<int32_t> numbers; /* a sequence of longs */
};

/* The sample's member as the reader reads it back, as text. */
std::string memberText(const void *sample, const Member &member)
{
    if (member.text != nullptr)
        return keyedTextMember(sample, member.name);
    if (!member.numbers.empty())
        return keyedLongsMember(sample, member.name);
    return keyedLongMember(sample, member.name);
}

std::string writtenText(const Member &member)
{
    if (member.text != nullptr)
        return member.text;
    std::string text = "[";
    for (size_t i = 0; i < member.numbers.size(); ++i)
        text += (i == 0 ? "" : ",") + std::to_string(member.numbers[i]);
    return member.numbers.empty() ? std::to_string(member.number) : text + "]";
}

struct UnheldCase {
    const char *label;
    const char *type; /* a type of both definitions, registered under its name */
    /* Written in this order, each its own instance (an "id" of 1, 2, 3 first); the second the reader cannot hold. */
    Member samples[3];
};

const std::vector<UnheldCase> &unheldCases()
{
    static const std::vector<UnheldCase> table = {
        {"string past the reader's bound",
         "evo::Bounded",
         {{"s", 0, "abc", {}}, {"s", 0, "abcdefgh", {}}, {"s", 0, "wxyz", {}}}},
        {"sequence past the reader's bound",
         "evo::Sequenced",
         {{"v", 0, nullptr, {1, 2}}, {"v", 0, nullptr, {1, 2, 3, 4, 5, 6, 7, 8}}, {"v", 0, nullptr, {5, 6, 7, 8}}}},
        {"enumerator the reader lacks",
         "evo::Painted",
         {{"hue", 1, nullptr, {}}, {"hue", 2, nullptr, {}}, {"hue", 0, nullptr, {}}}},
    };
    return table;
}

struct TopicHeard {
    std::atomic<int> inconsistent{0};
};

void TopicHeard_onInconsistentTopic(void *data, DDS_Topic *, const DDS_InconsistentTopicStatus *status)
{
    static_cast<TopicHeard *>(data)->inconsistent = status->total_count;
}

/* The parameter: the one data representation the writers offer, XCDR or XCDR2 (readers accept both). */
class TwoParticipantsTypeEvolution : public ::testing::TestWithParam<DDS_DataRepresentationId_t> {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        domain = TestDomain_for("TwoParticipantsTypeEvolution");
        ASSERT_GE(domain, 0);
        ASSERT_TRUE(definitions[0].load(testTempPath("evo-writer-types.xml"), kWriterTypes));
        ASSERT_TRUE(definitions[1].load(testTempPath("evo-reader-types.xml"), kReaderTypes));
        for (int p = 0; p < 2; ++p) {
            participants[p] = LoopbackParticipant_createDiscovering(factory, domain);
            ASSERT_NE(participants[p], nullptr);
        }
        publisher = DDS_DomainParticipant_create_publisher(participants[0], &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        subscriber = DDS_DomainParticipant_create_subscriber(participants[1], &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher, nullptr);
        ASSERT_NE(subscriber, nullptr);
    }
    void TearDown() override
    {
        for (int p = 0; p < 2; ++p) {
            if (participants[p] == nullptr)
                continue;
            LoopbackParticipant_deleteGroups(participants[p], p == 0 ? publisher : readerSidePublisher,
                                             p == 1 ? subscriber : nullptr);
            for (DDS_Topic *topic : topics[p])
                EXPECT_EQ(DDS_DomainParticipant_delete_topic(participants[p], topic), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participants[p]), DDS_RETCODE_OK);
        }
        for (DDS_ProxyTypeSupport *each : supports)
            DDS_ProxyTypeSupport_delete(each);
        for (XmlTypeDefinitions &each : definitions)
            each.release();
    }

    /* The type of side's definitions registered with its participant under its own name; the type or null. */
    DDS_TypeCode *registered(int side, const char *name)
    {
        DDS_TypeCode *type = definitions[side].typeNamed(name);
        DDS_ProxyTypeSupport *support = XmlTypeDefinitions::supportOf(type);
        if (support == nullptr)
            return nullptr;
        supports.push_back(support);
        if (support->registerType(participants[side], name, support->data) != DDS_RETCODE_OK)
            return nullptr;
        return type;
    }

    /*
     * A topic of one name on both sides, the writer's side with writerType and the reader's with readerType, a
     * reliable keep-all transient-local writer offering the test's representation and such a reader of the
     * consistency given accepting both; their statuses go to the listeners of slot. False when any step fails.
     */
    bool makePair(size_t slot, const std::string &topicName, const char *writerType, const char *readerType,
                  Consistency consistency, DDS_DataWriter **writer, DDS_DataReader **reader,
                  const char *writerProperty = nullptr, const char *writerPropertyValue = nullptr,
                  const char *readerProperty = nullptr, const char *readerPropertyValue = nullptr)
    {
        DDS_Topic *pairTopics[2] = {};
        const char *typeNames[2] = {writerType, readerType};
        for (int p = 0; p < 2; ++p) {
            DDS_TopicListener listener = {&heard[p][slot], TopicHeard_onInconsistentTopic};
            pairTopics[p] =
                DDS_DomainParticipant_create_topic(participants[p], topicName.c_str(), typeNames[p],
                                                   &DDS_TOPIC_QOS_DEFAULT, &listener, DDS_INCONSISTENT_TOPIC_STATUS);
            if (pairTopics[p] == nullptr)
                return false;
            topics[p].push_back(pairTopics[p]);
        }
        DDS_DataWriterQos writerQos;
        DDS_DataWriterQos_initialize(&writerQos);
        writerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        writerQos.reliability.max_blocking_time = {10, 0};
        writerQos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        writerQos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        TestQos_setRepresentations(&writerQos.representation, {GetParam()});
        if (writerProperty != nullptr)
            DDS_PropertyQosPolicyHelper_add_property(&writerQos.property, writerProperty, writerPropertyValue,
                                                     DDS_BOOLEAN_FALSE);
        DDS_DataWriterListener writerListener = {};
        writerListener.listener_data = &matched[slot];
        writerListener.on_publication_matched = MatchedCounts_onPublicationMatched;
        *writer = DDS_Publisher_create_datawriter(publisher, pairTopics[0], &writerQos, &writerListener,
                                                  DDS_PUBLICATION_MATCHED_STATUS);
        DDS_DataWriterQos_finalize(&writerQos);
        DDS_DataReaderQos readerQos;
        DDS_DataReaderQos_initialize(&readerQos);
        readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        readerQos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        readerQos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        TestQos_setRepresentations(&readerQos.representation,
                                   {DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION});
        consistency(&readerQos.type_consistency);
        if (readerProperty != nullptr)
            DDS_PropertyQosPolicyHelper_add_property(&readerQos.property, readerProperty, readerPropertyValue,
                                                     DDS_BOOLEAN_FALSE);
        DDS_DataReaderListener readerListener = {};
        readerListener.listener_data = &matched[slot];
        readerListener.on_subscription_matched = MatchedCounts_onSubscriptionMatched;
        *reader = DDS_Subscriber_create_datareader(subscriber, &pairTopics[1]->description, &readerQos, &readerListener,
                                                   DDS_SUBSCRIPTION_MATCHED_STATUS);
        DDS_DataReaderQos_finalize(&readerQos);
        return *writer != nullptr && *reader != nullptr;
    }

    DDS_DomainParticipantFactory *factory = nullptr;
    int domain = -1;
    XmlTypeDefinitions definitions[2];
    std::vector<DDS_ProxyTypeSupport *> supports;
    DDS_DomainParticipant *participants[2] = {};
    std::vector<DDS_Topic *> topics[2];
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    DDS_Publisher *readerSidePublisher = nullptr; /* made by a test that writes on the reader's side too */
    /* What the listeners report, per case; the listeners run until the participants are gone. */
    static size_t slots() { return std::max(cases().size(), unheldCases().size()); }
    std::vector<MatchedCounts> matched = std::vector<MatchedCounts>(slots());
    std::vector<TopicHeard> heard[2] = {std::vector<TopicHeard>(slots()), std::vector<TopicHeard>(slots())};
};

TEST_P(TwoParticipantsTypeEvolution, BothSidesMatchOrRefuseAsTheReaderSettingsSayAndAMatchedReaderGetsTheValues)
{
    const auto matches = [](const EvolutionCase &each) {
        return each.matches && (!each.delimitedOnly || GetParam() == DDS_XCDR2_DATA_REPRESENTATION);
    };
    std::vector<DDS_DataWriter *> writers;
    std::vector<DDS_DataReader *> readers;
    std::vector<DDS_TypeCode *> writerTypes;
    for (size_t i = 0; i < cases().size(); ++i) {
        const EvolutionCase &each = cases()[i];
        SCOPED_TRACE(each.label);
        const std::string topicName = "TypeEvolution" + std::to_string(i);
        DDS_TypeCode *writerType = registered(0, each.writerType);
        ASSERT_NE(writerType, nullptr);
        ASSERT_NE(registered(1, each.readerType), nullptr);
        writerTypes.push_back(writerType);
        DDS_DataWriter *writer = nullptr;
        DDS_DataReader *reader = nullptr;
        ASSERT_TRUE(makePair(i, topicName, each.writerType, each.readerType, each.consistency, &writer, &reader,
                             each.writerProperty, each.writerPropertyValue, each.readerProperty,
                             each.readerPropertyValue));
        writers.push_back(writer);
        readers.push_back(reader);
    }

    /* Every pair decided on both sides: matched on both, or each side's topic told of the refusal. */
    const auto decided = [&](size_t i) {
        return matches(cases()[i]) ? matched[i].both(1)
                                   : heard[0][i].inconsistent >= 1 && heard[1][i].inconsistent >= 1;
    };
    EXPECT_TRUE(KeyedOctets_eventually([&] {
        for (size_t i = 0; i < cases().size(); ++i)
            if (!decided(i))
                return false;
        return true;
    }));
    /* A moment more: a match a side should have refused shows here. */
    KeyedOctets_pause(0.5);
    for (size_t i = 0; i < cases().size(); ++i) {
        const EvolutionCase &each = cases()[i];
        SCOPED_TRACE(each.label);
        const int expected = matches(each) ? 1 : 0;
        EXPECT_EQ(matched[i].writer, expected);
        EXPECT_EQ(matched[i].reader, expected);
        /* A side still linking when the other's announcement arrives counts the refused pair from both ends. */
        for (int p = 0; p < 2; ++p) {
            EXPECT_GE(heard[p][i].inconsistent, 1 - expected) << p;
            EXPECT_LE(heard[p][i].inconsistent, 2 * (1 - expected)) << p;
        }
    }

    for (size_t i = 0; i < cases().size(); ++i) {
        const EvolutionCase &each = cases()[i];
        if (!matches(each))
            continue;
        SCOPED_TRACE(each.label);
        DDS_DynamicData data = {};
        DDS_DynamicDataProperty property = {};
        property.buffer_max_size = -1;
        ASSERT_NE(DDS_DynamicData_initialize(&data, writerTypes[i], &property), 0);
        bool set = true;
        for (const auto &member : each.written)
            set = set && KeyedSample::setLong(data._dynamicData2, member.first, member.second);
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        EXPECT_TRUE(set);
        EXPECT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(writers[i], nullptr, &data, &params), DDS_RETCODE_OK);
        DDS_WriteParams_t_finalize(&params);
        DDS_DynamicData_finalize(&data);
    }
    for (size_t i = 0; i < cases().size(); ++i) {
        const EvolutionCase &each = cases()[i];
        if (!matches(each))
            continue;
        SCOPED_TRACE(each.label);
        std::vector<std::string> got;
        EXPECT_TRUE(KeyedOctets_eventually([&] {
            LoanedSamples_readOrTake<DDS_DynamicData>(
                readers[i], true, [&](const DDS_DynamicData *sample, const DDS_SampleInfo &) {
                    std::string line;
                    for (const auto &member : each.read)
                        line += std::string(member.first) + "=" +
                                (sample != nullptr ? memberValueText(sample, member.first) : "(no data)") + " ";
                    got.push_back(line);
                });
            return !got.empty();
        }));
        std::string expected;
        for (const auto &member : each.read)
            expected += std::string(member.first) + "=" + member.second + " ";
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], expected);
    }
}

TEST_P(TwoParticipantsTypeEvolution, AValueTheReaderTypeCannotHoldDropsItsSampleAndNoOther)
{
    const auto &table = unheldCases();
    std::vector<DDS_DataWriter *> writers;
    std::vector<DDS_DataReader *> readers;
    std::vector<DDS_TypeCode *> writerTypes;
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].label);
        DDS_TypeCode *writerType = registered(0, table[i].type);
        ASSERT_NE(writerType, nullptr);
        ASSERT_NE(registered(1, table[i].type), nullptr);
        writerTypes.push_back(writerType);
        DDS_DataWriter *writer = nullptr;
        DDS_DataReader *reader = nullptr;
        ASSERT_TRUE(makePair(i, "TypeEvolutionUnheld" + std::to_string(i), table[i].type, table[i].type, defaults,
                             &writer, &reader));
        writers.push_back(writer);
        readers.push_back(reader);
    }
    EXPECT_TRUE(KeyedOctets_eventually([&] {
        for (size_t i = 0; i < table.size(); ++i)
            if (!matched[i].both(1))
                return false;
        return true;
    }));
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].label);
        for (int32_t n = 0; n < 3; ++n) {
            const Member &member = table[i].samples[n];
            KeyedSample sample(writerTypes[i]);
            ASSERT_TRUE(sample.made);
            DDS_DynamicData2 *data = sample.data._dynamicData2;
            const bool set = KeyedSample::setLong(data, "id", n + 1) &&
                             (member.text != nullptr    ? KeyedSample::setText(data, member.text, member.name)
                              : !member.numbers.empty() ? KeyedSample::setLongs(data, member.name, member.numbers)
                                                        : KeyedSample::setLong(data, member.name, member.number));
            ASSERT_TRUE(set) << n;
            DDS_WriteParams_t params;
            DDS_WriteParams_t_initialize(&params);
            EXPECT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(writers[i], nullptr, &sample.data, &params),
                      DDS_RETCODE_OK);
            DDS_WriteParams_t_finalize(&params);
        }
    }
    /* The third sample taken, the second was decided before it: reliable samples of one writer come in order. */
    for (size_t i = 0; i < table.size(); ++i) {
        const UnheldCase &each = table[i];
        SCOPED_TRACE(each.label);
        std::vector<std::string> got;
        bool third = false;
        EXPECT_TRUE(KeyedOctets_eventually([&] {
            LoanedSamples_readOrTake<DDS_DynamicData>(readers[i], true,
                                                      [&](const DDS_DynamicData *sample, const DDS_SampleInfo &) {
                                                          if (sample == nullptr)
                                                              return;
                                                          const std::string id = keyedLongMember(sample, "id");
                                                          third = third || id == "3";
                                                          got.push_back(id + ":" + memberText(sample, each.samples[0]));
                                                      });
            return third;
        }));
        std::sort(got.begin(), got.end());
        const std::vector<std::string> expected = {"1:" + writtenText(each.samples[0]),
                                                   "3:" + writtenText(each.samples[2])};
        EXPECT_EQ(got, expected);
    }
}

/* Key members of one value that the two types lay out differently: declared in another order (a mutable type). */
struct KeyShapeCase {
    const char *label;
    const char *type; /* of both definitions */
    bool (*setKey)(DDS_DynamicData2 *data);
};

bool setKeyOrder(DDS_DynamicData2 *data)
{
    return KeyedSample::setLong(data, "k1", 1) && KeyedSample::setLong(data, "k2", 2);
}
const std::vector<KeyShapeCase> &keyShapeCases()
{
    static const std::vector<KeyShapeCase> table = {
        {"key members declared in another order", "evo::KeyOrder", setKeyOrder},
    };
    return table;
}

TEST_P(TwoParticipantsTypeEvolution, AKeyLaidOutDifferentlyNamesTheInstanceTheReadersOwnWriterNames)
{
    readerSidePublisher =
        DDS_DomainParticipant_create_publisher(participants[1], &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(readerSidePublisher, nullptr);
    const auto &table = keyShapeCases();
    std::vector<DDS_DataWriter *> writers[2];
    std::vector<DDS_DataReader *> readers;
    std::vector<DDS_TypeCode *> types[2];
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].label);
        types[0].push_back(registered(0, table[i].type));
        types[1].push_back(registered(1, table[i].type));
        ASSERT_NE(types[0].back(), nullptr);
        ASSERT_NE(types[1].back(), nullptr);
        DDS_DataWriter *writer = nullptr;
        DDS_DataReader *reader = nullptr;
        ASSERT_TRUE(makePair(i, "TypeEvolutionKeyShape" + std::to_string(i), table[i].type, table[i].type, defaults,
                             &writer, &reader));
        DDS_DataWriterQos writerQos;
        DDS_DataWriterQos_initialize(&writerQos);
        writerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        writerQos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        writerQos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        TestQos_setRepresentations(&writerQos.representation, {GetParam()});
        DDS_DataWriter *localWriter =
            DDS_Publisher_create_datawriter(readerSidePublisher, topics[1].back(), &writerQos, nullptr, 0);
        DDS_DataWriterQos_finalize(&writerQos);
        ASSERT_NE(localWriter, nullptr);
        writers[0].push_back(writer);
        writers[1].push_back(localWriter);
        readers.push_back(reader);
    }
    /* Each reader matches both writers, the remote one and its own participant's. */
    EXPECT_TRUE(KeyedOctets_eventually([&] {
        for (size_t i = 0; i < table.size(); ++i)
            if (matched[i].writer != 1 || matched[i].reader != 2)
                return false;
        return true;
    }));
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].label);
        for (int w = 0; w < 2; ++w) {
            KeyedSample sample(types[w][i]);
            ASSERT_TRUE(sample.made);
            DDS_DynamicData2 *data = sample.data._dynamicData2;
            ASSERT_TRUE(table[i].setKey(data) && KeyedSample::setLong(data, "a", 10 + w));
            DDS_WriteParams_t params;
            DDS_WriteParams_t_initialize(&params);
            EXPECT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(writers[w][i], nullptr, &sample.data, &params),
                      DDS_RETCODE_OK);
            DDS_WriteParams_t_finalize(&params);
        }
    }
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].label);
        std::vector<std::string> got;
        std::vector<std::vector<uint8_t>> handles;
        EXPECT_TRUE(KeyedOctets_eventually([&] {
            LoanedSamples_readOrTake<DDS_DynamicData>(
                readers[i], true, [&](const DDS_DynamicData *sample, const DDS_SampleInfo &info) {
                    if (sample == nullptr)
                        return;
                    got.push_back(keyedLongMember(sample, "a"));
                    handles.emplace_back(info.instance_handle.value, info.instance_handle.value + 16);
                });
            return got.size() >= 2;
        }));
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(handles[0], handles[1]);
    }
}

INSTANTIATE_TEST_SUITE_P(Representations, TwoParticipantsTypeEvolution,
                         ::testing::Values(DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION),
                         [](const ::testing::TestParamInfo<DDS_DataRepresentationId_t> &info) {
                             return info.param == DDS_XCDR_DATA_REPRESENTATION ? std::string("Xcdr")
                                                                               : std::string("Xcdr2");
                         });

} // namespace two_participants_type_evolution
