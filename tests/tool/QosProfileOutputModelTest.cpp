#include <fnmatch.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dds/infrastructure/String.h"
#include "tool/Arguments.h"
#include "tool/Driver.h"

namespace {

/*
 * A seeded random QoS document (several libraries, reopened, at times over
 * two files; profiles deriving through base_name attributes and base_name
 * elements from profiles of any library, chains of any depth; elements with
 * bases of their own, named by base_name or base_qos_name; topic filters on
 * writer, reader and topic elements; writer_qos and reader_qos tags;
 * property lists with and without inherit; default flags) is loaded through
 * the tool's factory backend, and the QoS that the tool prints for random
 * (profile, kind, topic name) requests is compared, field by field, with a
 * reference model of the profile inheritance rules: an element starts from
 * the one element it inherits from (a topic element overlaying its topic
 * policies onto an endpoint), adds its own fields, and then the fields each
 * ancestor set are applied again in ancestor order; a lookup that finds no
 * element of its own merges the profile's bases. Requests repeat and
 * interleave, so answers kept from earlier lookups must not change later ones.
 */

enum Kind { WRITER, READER, TOPIC, PUBLISHER, SUBSCRIBER, PARTICIPANT, KIND_COUNT };

const char *const KIND_TAGS[KIND_COUNT] = {"datawriter_qos", "datareader_qos", "topic_qos",
                                           "publisher_qos",  "subscriber_qos", "participant_qos"};

bool isEndpoint(Kind kind)
{
    return kind == WRITER || kind == READER;
}

enum Field {
    F_DEPTH,
    F_RELIABILITY,
    F_DEADLINE,
    F_LIFESPAN,
    F_STRENGTH,
    F_MIN_SEPARATION,
    F_PUBLICATION_NAME,
    F_SUBSCRIPTION_NAME,
    F_PARTICIPANT_NAME,
    F_ACCESS_SCOPE,
    F_PROPERTY,
    F_PARTITION,
    F_DURABILITY,
    F_MAX_BLOCKING_TIME,
    F_LEASE_DURATION,
    F_LATENCY_BUDGET,
    F_TRANSPORT_PRIORITY,
    F_OWNERSHIP,
    F_DESTINATION_ORDER,
    F_MAX_INSTANCES,
    F_SERVICE_HISTORY_DEPTH,
    FIELD_COUNT
};

/* The printed keys of each scalar field (occurrence-indexed paths below the kind's element). */
const std::vector<std::vector<std::string>> FIELD_KEYS = {
    {"history#0/depth#0"},
    {"reliability#0/kind#0"},
    {"deadline#0/period#0/sec#0", "deadline#0/period#0/nanosec#0"},
    {"lifespan#0/duration#0/sec#0", "lifespan#0/duration#0/nanosec#0"},
    {"ownership_strength#0/value#0"},
    {"time_based_filter#0/minimum_separation#0/sec#0", "time_based_filter#0/minimum_separation#0/nanosec#0"},
    {"publication_name#0/name#0"},
    {"subscription_name#0/name#0"},
    {"participant_name#0/name#0"},
    {"presentation#0/access_scope#0"},
    {},
    {},
    {"durability#0/kind#0"},
    {"reliability#0/max_blocking_time#0/sec#0", "reliability#0/max_blocking_time#0/nanosec#0"},
    {"liveliness#0/lease_duration#0/sec#0", "liveliness#0/lease_duration#0/nanosec#0"},
    {"latency_budget#0/duration#0/sec#0", "latency_budget#0/duration#0/nanosec#0"},
    {"transport_priority#0/value#0"},
    {"ownership#0/kind#0"},
    {"destination_order#0/kind#0"},
    {"resource_limits#0/max_instances#0"},
    {"durability_service#0/history_depth#0"},
};

const std::vector<std::vector<Field>> KIND_FIELDS = {
    {F_DEPTH, F_RELIABILITY, F_DEADLINE, F_LIFESPAN, F_STRENGTH, F_PUBLICATION_NAME, F_PROPERTY, F_DURABILITY,
     F_MAX_BLOCKING_TIME, F_LEASE_DURATION, F_LATENCY_BUDGET, F_TRANSPORT_PRIORITY, F_OWNERSHIP, F_DESTINATION_ORDER,
     F_MAX_INSTANCES, F_SERVICE_HISTORY_DEPTH},
    {F_DEPTH, F_RELIABILITY, F_DEADLINE, F_MIN_SEPARATION, F_SUBSCRIPTION_NAME, F_PROPERTY, F_DURABILITY,
     F_MAX_BLOCKING_TIME, F_LEASE_DURATION, F_LATENCY_BUDGET, F_TRANSPORT_PRIORITY, F_OWNERSHIP, F_DESTINATION_ORDER,
     F_MAX_INSTANCES},
    {F_DEPTH, F_RELIABILITY, F_DEADLINE, F_LIFESPAN, F_DURABILITY, F_MAX_BLOCKING_TIME, F_LEASE_DURATION,
     F_LATENCY_BUDGET, F_TRANSPORT_PRIORITY, F_OWNERSHIP, F_DESTINATION_ORDER, F_MAX_INSTANCES,
     F_SERVICE_HISTORY_DEPTH},
    {F_PARTITION, F_ACCESS_SCOPE},
    {F_PARTITION, F_ACCESS_SCOPE},
    {F_PARTICIPANT_NAME, F_PROPERTY},
};

/* The fields of a topic element that reach an endpoint: those of its topic-level policies. */
bool topicFieldReaches(Field field, Kind endpoint)
{
    switch (field) {
    case F_DEPTH:
    case F_RELIABILITY:
    case F_DEADLINE:
    case F_DURABILITY:
    case F_MAX_BLOCKING_TIME:
    case F_LEASE_DURATION:
    case F_LATENCY_BUDGET:
    case F_TRANSPORT_PRIORITY:
    case F_OWNERSHIP:
    case F_DESTINATION_ORDER:
    case F_MAX_INSTANCES:
        return true;
    case F_LIFESPAN:
    case F_SERVICE_HISTORY_DEPTH:
        return endpoint == WRITER;
    default:
        return false;
    }
}

/* Topic-level policies that a topic element overlays, whole, onto an endpoint it is inherited by. */
const std::vector<std::string> WRITER_TOPIC_POLICIES = {
    "durability#0",  "durability_service#0", "deadline#0",      "latency_budget#0",  "liveliness#0",
    "reliability#0", "destination_order#0",  "history#0",       "resource_limits#0", "transport_priority#0",
    "lifespan#0",    "ownership#0",          "representation#0"};
const std::vector<std::string> READER_TOPIC_POLICIES = {"durability#0", "deadline#0",        "latency_budget#0",
                                                        "liveliness#0", "reliability#0",     "destination_order#0",
                                                        "history#0",    "resource_limits#0", "transport_priority#0",
                                                        "ownership#0",  "representation#0"};

using Properties = std::vector<std::pair<std::string, std::string>>;

struct Qos {
    std::map<std::string, std::string> scalars; /* every printed leaf but the two lists */
    Properties properties;
    std::vector<std::string> partition;
    bool hasPartition = false;
};

void assertProperties(Properties *target, const Properties &source)
{
    for (const auto &pair : source) {
        auto found = std::find_if(target->begin(), target->end(),
                                  [&](const std::pair<std::string, std::string> &p) { return p.first == pair.first; });
        if (found != target->end()) {
            found->second = pair.second;
        } else {
            target->push_back(pair);
        }
    }
}

/* One field an element sets: its XML, and the printed values it gives. */
struct Setting {
    Field field;
    std::string xml;
    std::string inner;               /* what is inside the policy element, for fields that share one */
    std::vector<std::string> values; /* one per FIELD_KEYS entry */
    Properties properties;           /* the pairs as asserted one after the other */
    Properties written;              /* the pairs in document order */
    bool inherit = true;
    std::vector<std::string> partition;
};

void applySetting(Qos *qos, const Setting &setting)
{
    if (setting.field == F_PROPERTY && !setting.inherit) {
        /* The element's own pairs replace the list; a name given twice keeps its first value. */
        qos->properties.clear();
        for (const auto &pair : setting.written) {
            bool known =
                std::any_of(qos->properties.begin(), qos->properties.end(),
                            [&](const std::pair<std::string, std::string> &p) { return p.first == pair.first; });
            if (!known) {
                qos->properties.push_back(pair);
            }
        }
    } else if (setting.field == F_PROPERTY) {
        assertProperties(&qos->properties, setting.properties);
    } else if (setting.field == F_PARTITION) {
        qos->partition = setting.partition;
    } else {
        for (size_t i = 0; i < FIELD_KEYS[setting.field].size(); ++i) {
            qos->scalars[FIELD_KEYS[setting.field][i]] = setting.values[i];
        }
    }
}

/* Copies one recorded field of an ancestor's resolved value, as the replay of multiple inheritance does. */
void replayField(Qos *target, const Qos &source, Field field)
{
    if (field == F_PROPERTY) {
        assertProperties(&target->properties, source.properties);
    } else if (field == F_PARTITION) {
        target->partition = source.partition;
    } else {
        for (const std::string &key : FIELD_KEYS[field]) {
            auto found = source.scalars.find(key);
            if (found != source.scalars.end()) {
                target->scalars[key] = found->second;
            }
        }
    }
}

struct Profile;

struct Element {
    Kind kind;
    std::string name;
    const Profile *owner = nullptr;
    const Element *elementBase = nullptr; /* a base_name attribute naming an element */
    const Profile *profileBase = nullptr; /* a base_name attribute naming a profile */
    bool baseQosName = false;             /* the attribute written as base_qos_name */
    bool hasFilter = false;
    std::string filter;
    std::vector<Setting> settings;
    bool inherit = true;   /* false when its property element says inherit="false" */
    bool aliasTag = false; /* written as writer_qos or reader_qos */
    Qos resolved;
};

struct Profile {
    std::string library;
    std::string name;
    Profile *base = nullptr;             /* the base_name attribute */
    std::vector<Profile *> elementBases; /* the entries of a base_name element, in order */
    std::vector<std::unique_ptr<Element>> children;
    std::string isDefaultWord;
    bool isDefault = false;
};

bool matches(const std::string &pattern, const std::string &text)
{
    return fnmatch(pattern.c_str(), text.c_str(), 0) == 0;
}

/* ---- Flat view of printed XML: one entry per leaf, keyed by its occurrence-indexed path. ---- */

std::map<std::string, std::string> flatten(const std::string &xml)
{
    /* Tags and the text between them, whatever the line breaks. */
    std::vector<std::pair<std::string, std::string>> tokens; /* (tag, text after it) */
    size_t at = xml.find('<');
    while (at != std::string::npos) {
        size_t close = xml.find('>', at);
        if (close == std::string::npos) {
            break;
        }
        size_t next = xml.find('<', close);
        std::string text = xml.substr(close + 1, (next == std::string::npos ? xml.size() : next) - close - 1);
        tokens.emplace_back(xml.substr(at + 1, close - at - 1), text);
        at = next;
    }
    std::map<std::string, std::string> flat;
    std::vector<std::string> path;
    std::vector<std::map<std::string, int>> counts(1);
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string &tag = tokens[i].first;
        if (tag[0] == '/') {
            path.pop_back();
            counts.pop_back();
            continue;
        }
        std::string key = tag + "#" + std::to_string(counts.back()[tag]++);
        if (i + 1 < tokens.size() && tokens[i + 1].first == "/" + tag) {
            std::string prefix;
            for (size_t p = 1; p < path.size(); ++p) {
                prefix += path[p] + "/";
            }
            /* Line breaks inside an empty element are layout, not value. */
            const std::string &text = tokens[i].second;
            size_t first = text.find_first_not_of(" \n");
            flat[prefix + key] =
                first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(" \n") + 1 - first);
            ++i;
            continue;
        }
        path.push_back(key);
        counts.emplace_back();
    }
    return flat;
}

const std::string PROPERTY_PREFIX = "property#0/value#0/element#";
const std::string PARTITION_PREFIX = "partition#0/name#0";

Qos qosFromFlat(const std::map<std::string, std::string> &flat)
{
    Qos qos;
    std::map<int, std::pair<std::string, std::string>> properties;
    std::map<int, std::string> partition;
    for (const auto &entry : flat) {
        const std::string &key = entry.first;
        if (key.compare(0, PROPERTY_PREFIX.size(), PROPERTY_PREFIX) == 0) {
            size_t slash = key.find('/', PROPERTY_PREFIX.size());
            int index = atoi(key.substr(PROPERTY_PREFIX.size(), slash - PROPERTY_PREFIX.size()).c_str());
            (key.compare(slash + 1, std::string::npos, "name#0") == 0 ? properties[index].first
                                                                      : properties[index].second) = entry.second;
        } else if (key.compare(0, PARTITION_PREFIX.size(), PARTITION_PREFIX) == 0) {
            qos.hasPartition = true;
            if (key.size() > PARTITION_PREFIX.size()) {
                partition[atoi(key.substr(key.rfind('#') + 1).c_str())] = entry.second;
            }
        } else {
            qos.scalars[key] = entry.second;
        }
    }
    for (const auto &entry : properties) {
        qos.properties.push_back(entry.second);
    }
    for (const auto &entry : partition) {
        qos.partition.push_back(entry.second);
    }
    return qos;
}

std::map<std::string, std::string> flatFromQos(const Qos &qos)
{
    std::map<std::string, std::string> flat = qos.scalars;
    for (size_t i = 0; i < qos.properties.size(); ++i) {
        flat[PROPERTY_PREFIX + std::to_string(i) + "/name#0"] = qos.properties[i].first;
        flat[PROPERTY_PREFIX + std::to_string(i) + "/value#0"] = qos.properties[i].second;
    }
    if (qos.hasPartition) {
        if (qos.partition.empty()) {
            flat[PARTITION_PREFIX] = "";
        }
        for (size_t i = 0; i < qos.partition.size(); ++i) {
            flat[PARTITION_PREFIX + "/element#" + std::to_string(i)] = qos.partition[i];
        }
    }
    return flat;
}

/* ---- The model of the inheritance rules. ---- */

class Model {
public:
    std::vector<std::unique_ptr<Profile>> profiles;
    Qos defaults[KIND_COUNT];

    /* An element's start: the defaults of its kind, or the value of the one element it inherits from. */
    Qos start(const Element &element, const Profile &profile) const
    {
        Qos qos = defaults[element.kind];
        const Element *inherited = inheritedElement(element, profile);
        if (inherited == nullptr) {
            return qos;
        }
        if (inherited->kind == element.kind) {
            return inherited->resolved;
        }
        const std::vector<std::string> &policies =
            element.kind == WRITER ? WRITER_TOPIC_POLICIES : READER_TOPIC_POLICIES;
        for (const std::string &policy : policies) {
            bool topicHasIt = false;
            for (const auto &entry : inherited->resolved.scalars) {
                topicHasIt = topicHasIt || entry.first.compare(0, policy.size() + 1, policy + "/") == 0;
            }
            if (!topicHasIt) {
                continue;
            }
            for (auto it = qos.scalars.begin(); it != qos.scalars.end();) {
                it = it->first.compare(0, policy.size() + 1, policy + "/") == 0 ? qos.scalars.erase(it) : ++it;
            }
            for (const auto &entry : inherited->resolved.scalars) {
                if (entry.first.compare(0, policy.size() + 1, policy + "/") == 0) {
                    qos.scalars[entry.first] = entry.second;
                }
            }
        }
        return qos;
    }

    static bool compatible(const Element &candidate, Kind kind)
    {
        return candidate.kind == kind || (candidate.kind == TOPIC && isEndpoint(kind));
    }

    /* The element a new element of the profile starts from, through the profile's base chain. */
    static const Element *inheritedElement(const Element &element, const Profile &profile)
    {
        if (element.elementBase != nullptr) {
            return element.elementBase;
        }
        const Profile *first = element.profileBase != nullptr ? element.profileBase : profile.base;
        for (const Profile *base = first; base != nullptr; base = base->base) {
            const Element *sameTag = nullptr;
            const Element *other = nullptr;
            for (const auto &child : base->children) {
                if (!compatible(*child, element.kind)) {
                    continue;
                }
                bool same = child->kind == element.kind;
                if (element.hasFilter) {
                    if (child->hasFilter) {
                        bool hit = matches(child->filter, element.filter) || child->filter == element.filter ||
                                   child->filter == "*";
                        if (hit && same) {
                            return child.get();
                        }
                        if (hit && other == nullptr) {
                            other = child.get();
                        }
                    } else if (same && sameTag == nullptr) {
                        sameTag = child.get();
                    } else if (!same && other == nullptr) {
                        other = child.get();
                    }
                } else if (!child->hasFilter || child->filter == "*") {
                    if (same) {
                        return child.get();
                    }
                    if (other == nullptr) {
                        other = child.get();
                    }
                }
            }
            if (sameTag != nullptr) {
                return sameTag;
            }
            if (other != nullptr) {
                return other;
            }
        }
        return nullptr;
    }

    /* The element of a profile that stands for a tag and topic name in an ancestor walk. */
    static const Element *findQos(const Profile &profile, Kind kind, const std::string *topic, bool allowTopic)
    {
        const Element *sameTag = nullptr;
        const Element *topicMatch = nullptr;
        const Element *topicFallback = nullptr;
        for (const auto &child : profile.children) {
            if (allowTopic && isEndpoint(kind) && child->kind == TOPIC) {
                if (topic != nullptr) {
                    if (child->hasFilter && (matches(child->filter, *topic) || child->filter == *topic)) {
                        topicMatch = child.get();
                    } else if (!child->hasFilter && topicFallback == nullptr) {
                        topicFallback = child.get();
                    }
                } else if (!child->hasFilter) {
                    topicMatch = child.get();
                } else if (child->filter == "*" && topicFallback == nullptr) {
                    topicFallback = child.get();
                }
            }
            if (child->kind != kind) {
                continue;
            }
            if (topic != nullptr) {
                if (child->hasFilter && (matches(child->filter, *topic) || child->filter == *topic)) {
                    return child.get();
                }
                if (!child->hasFilter && sameTag == nullptr) {
                    sameTag = child.get();
                }
            } else {
                if (!child->hasFilter) {
                    return child.get();
                }
                if (child->filter == "*" && sameTag == nullptr) {
                    sameTag = child.get();
                }
            }
        }
        return sameTag != nullptr ? sameTag : topicMatch != nullptr ? topicMatch : topicFallback;
    }

    static bool hasBases(const Profile &profile) { return profile.base != nullptr || !profile.elementBases.empty(); }

    /* One ancestor, and whether its properties may still be inherited along the path to it. */
    struct Node {
        const Element *element;
        bool inherit;
    };

    static bool hasOwnBase(const Element &element)
    {
        return element.elementBase != nullptr || element.profileBase != nullptr;
    }

    /* The ancestry of an element's own base, for an element of the kind asked. */
    static void baseAncestors(const Element &element, Kind kind, const std::string *topic, bool allowTopic,
                              bool inherit, std::vector<Node> *list)
    {
        if (element.profileBase != nullptr) {
            ancestors(*element.profileBase, kind, topic, allowTopic, inherit, list);
        } else if (element.elementBase != nullptr && compatible(*element.elementBase, kind)) {
            elementAncestors(*element.elementBase, topic, allowTopic, inherit, list);
        }
    }

    /*
     * An element's own bases, depth first, then the element. The walk goes on
     * with the element's own kind: a topic element's ancestry is that of a
     * topic, whichever kind of element inherits from it.
     */
    static void elementAncestors(const Element &element, const std::string *topic, bool allowTopic, bool inherit,
                                 std::vector<Node> *list)
    {
        baseAncestors(element, element.kind, topic, allowTopic, inherit && element.inherit, list);
        list->push_back({&element, inherit});
    }

    static void ancestors(const Profile &profile, Kind kind, const std::string *topic, bool allowTopic, bool inherit,
                          std::vector<Node> *list)
    {
        const Element *found = findQos(profile, kind, topic, allowTopic);
        bool passed = inherit && (found == nullptr || found->inherit);
        if (found != nullptr && hasOwnBase(*found)) {
            baseAncestors(*found, kind, topic, allowTopic, passed, list);
        } else {
            std::vector<Profile *> bases;
            if (profile.base != nullptr) {
                bases.push_back(profile.base);
            }
            bases.insert(bases.end(), profile.elementBases.begin(), profile.elementBases.end());
            for (const Profile *base : bases) {
                ancestors(*base, kind, topic, allowTopic, passed, list);
            }
        }
        if (found != nullptr) {
            list->push_back({found, inherit});
        }
    }

    static void replay(Qos *target, Kind kind, bool targetInherits, const std::vector<Node> &list)
    {
        for (const Node &node : list) {
            for (const Setting &setting : node.element->settings) {
                if (setting.field == F_PROPERTY && (!node.inherit || !targetInherits)) {
                    continue;
                }
                if (node.element->kind == kind || topicFieldReaches(setting.field, kind)) {
                    replayField(target, node.element->resolved, setting.field);
                }
            }
        }
    }

    /* What the profile's end tag leaves in each of its elements. */
    void resolveAtEnd(Profile *profile)
    {
        for (auto &child : profile->children) {
            child->resolved = start(*child, *profile);
            for (const Setting &setting : child->settings) {
                applySetting(&child->resolved, setting);
            }
            /* An element with a base of its own is finished at its own end tag. */
            if (hasOwnBase(*child)) {
                std::vector<Node> list;
                elementAncestors(*child, child->hasFilter ? &child->filter : nullptr, true, child->inherit, &list);
                if (list.size() > 1) {
                    Qos merged = child->resolved;
                    replay(&merged, child->kind, child->inherit, list);
                    child->resolved = merged;
                }
            }
        }
        if (!hasBases(*profile)) {
            return;
        }
        for (auto &child : profile->children) {
            if (hasOwnBase(*child)) {
                continue;
            }
            std::vector<Node> list;
            ancestors(*profile, child->kind, child->hasFilter ? &child->filter : nullptr, true, child->inherit, &list);
            if (list.size() > 1) {
                list.back().element = child.get();
                /* Replayed onto a copy: the element's own fields are read from its value as it was. */
                Qos merged = child->resolved;
                replay(&merged, child->kind, child->inherit, list);
                child->resolved = merged;
            }
        }
    }

    /*
     * The tool's lookup of one kind in a profile, for a topic name or none.
     * The element a merging lookup builds is kept only as the answer to the
     * same question: a later lookup for another topic name, or none, never
     * takes it for one of the profile's elements, so every answer is the one
     * a freshly loaded document gives.
     */
    Qos lookup(const Profile *profile, Kind kind, const std::string *topic) const
    {
        const Element *remembered = nullptr;
        for (const auto &child : profile->children) {
            if (child->kind != kind) {
                continue;
            }
            if (topic != nullptr) {
                if (child->hasFilter && matches(child->filter, *topic)) {
                    return child->resolved;
                }
                if (!child->hasFilter && remembered == nullptr) {
                    remembered = child.get();
                }
            } else {
                if (!child->hasFilter) {
                    return child->resolved;
                }
                if (child->filter == "*" && remembered == nullptr) {
                    remembered = child.get();
                }
            }
        }
        if (remembered != nullptr) {
            return remembered->resolved;
        }
        if (!hasBases(*profile)) {
            return defaults[kind];
        }
        std::vector<Node> list;
        ancestors(*profile, kind, topic, false, true, &list);
        if (list.empty()) {
            return defaults[kind];
        }
        Element anonymous;
        anonymous.kind = kind;
        anonymous.hasFilter = topic != nullptr;
        anonymous.filter = topic != nullptr ? *topic : "";
        Qos merged = start(anonymous, *profile);
        replay(&merged, kind, true, list);
        return merged;
    }

    const Profile *defaultProfile() const
    {
        const Profile *chosen = nullptr;
        for (const auto &profile : profiles) {
            if (profile->isDefault) {
                chosen = profile.get();
            }
        }
        return chosen;
    }
};

/* ---- Random documents. ---- */

struct ModelConfig {
    unsigned seed;
    int libraries;
    int profiles;
    int filterPercent;      /* chance that a writer, reader or topic element has a topic filter */
    int multiBasePercent;   /* chance that a profile also names bases in a base_name element */
    int elementBasePercent; /* chance that an element names a base of its own */
    int secondFilePercent;  /* chance, at each change of library, that the rest goes into a second file */
    int lookups;
};

std::ostream &operator<<(std::ostream &out, const ModelConfig &config)
{
    return out << "seed " << config.seed << ", " << config.libraries << " libraries, " << config.profiles
               << " profiles";
}

/* Where the document goes on in another file. */
const std::string FILE_BREAK = "</dds>\n<dds>\n";

const char *const FILTERS[] = {"A*", "Alpha", "*", "B*", "G?mma", "Beta"};
const char *const TOPICS[] = {"Alpha", "Beta", "Ab", "Gamma", "Omega"};

class Generator {
public:
    explicit Generator(const ModelConfig &config) : config_(config), random_(config.seed) {}

    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
    bool chance(int percent) { return pick(100) < percent; }

    static std::string durationSec(int32_t sec)
    {
        return sec == 0x7FFFFFFF ? "DURATION_INFINITE_SEC" : std::to_string(sec);
    }
    static std::string durationNanosec(uint32_t nanosec)
    {
        return nanosec == 0x7FFFFFFF ? "DURATION_INFINITE_NSEC" : std::to_string(nanosec);
    }

    /* A duration written with numbers or the named constants, and how it prints. */
    void duration(bool small, std::string *xml, std::vector<std::string> *values)
    {
        static const std::pair<const char *, int32_t> LONG_SECS[] = {{"1", 1},
                                                                     {"3", 3},
                                                                     {"7", 7},
                                                                     {"DURATION_INFINITE_SEC", 0x7FFFFFFF},
                                                                     {"DDS_DURATION_INFINITE_SEC", 0x7FFFFFFF}};
        static const std::pair<const char *, uint32_t> LONG_NSECS[] = {
            {"0", 0}, {"250000000", 250000000}, {"DURATION_ZERO_NSEC", 0}, {"DURATION_INFINITE_NSEC", 0x7FFFFFFF}};
        static const std::pair<const char *, int32_t> SHORT_SECS[] = {{"0", 0}, {"DURATION_ZERO_SEC", 0}};
        static const std::pair<const char *, uint32_t> SHORT_NSECS[] = {
            {"0", 0}, {"100000000", 100000000}, {"DURATION_ZERO_NSEC", 0}};
        std::pair<const char *, int32_t> sec = small ? SHORT_SECS[pick(2)] : LONG_SECS[pick(5)];
        std::pair<const char *, uint32_t> nanosec = small ? SHORT_NSECS[pick(3)] : LONG_NSECS[pick(4)];
        *xml = std::string("<sec>") + sec.first + "</sec><nanosec>" + nanosec.first + "</nanosec>";
        *values = {durationSec(sec.second), durationNanosec(nanosec.second)};
    }

    Setting setting(Field field)
    {
        Setting s;
        s.field = field;
        std::string inner;
        switch (field) {
        case F_DEPTH: {
            int depth = 1 + pick(20);
            s.xml = "<history><depth>" + std::to_string(depth) + "</depth></history>";
            s.values = {std::to_string(depth)};
            break;
        }
        case F_RELIABILITY: {
            static const char *const WORDS[][2] = {{"RELIABLE_RELIABILITY_QOS", "RELIABLE_RELIABILITY_QOS"},
                                                   {"BEST_EFFORT_RELIABILITY_QOS", "BEST_EFFORT_RELIABILITY_QOS"},
                                                   {"DDS_BEST_EFFORT_RELIABILITY_QOS", "BEST_EFFORT_RELIABILITY_QOS"}};
            int w = pick(3);
            s.inner = std::string("<kind>") + WORDS[w][0] + "</kind>";
            s.xml = "<reliability>" + s.inner + "</reliability>";
            s.values = {WORDS[w][1]};
            break;
        }
        case F_DEADLINE:
            duration(false, &inner, &s.values);
            s.xml = "<deadline><period>" + inner + "</period></deadline>";
            break;
        case F_LIFESPAN:
            duration(false, &inner, &s.values);
            s.xml = "<lifespan><duration>" + inner + "</duration></lifespan>";
            break;
        case F_MIN_SEPARATION:
            duration(true, &inner, &s.values);
            s.xml = "<time_based_filter><minimum_separation>" + inner + "</minimum_separation></time_based_filter>";
            break;
        case F_STRENGTH: {
            int strength = pick(100);
            s.xml = "<ownership_strength><value>" + std::to_string(strength) + "</value></ownership_strength>";
            s.values = {std::to_string(strength)};
            break;
        }
        case F_PUBLICATION_NAME:
        case F_SUBSCRIPTION_NAME:
        case F_PARTICIPANT_NAME: {
            const char *tag = field == F_PUBLICATION_NAME    ? "publication_name"
                              : field == F_SUBSCRIPTION_NAME ? "subscription_name"
                                                             : "participant_name";
            std::string name = "n" + std::to_string(pick(1000));
            s.xml = std::string("<") + tag + "><name>" + name + "</name></" + tag + ">";
            s.values = {name};
            break;
        }
        case F_ACCESS_SCOPE: {
            static const char *const WORDS[][2] = {{"INSTANCE_PRESENTATION_QOS", "INSTANCE_PRESENTATION_QOS"},
                                                   {"TOPIC_PRESENTATION_QOS", "TOPIC_PRESENTATION_QOS"},
                                                   {"DDS_GROUP_PRESENTATION_QOS", "GROUP_PRESENTATION_QOS"}};
            int w = pick(3);
            s.xml = std::string("<presentation><access_scope>") + WORDS[w][0] + "</access_scope></presentation>";
            s.values = {WORDS[w][1]};
            break;
        }
        case F_PROPERTY: {
            int count = 1 + pick(3);
            s.inherit = !chance(20);
            static const char *const FALSE_WORDS[] = {"false", "NO", "0", "DDS_BOOLEAN_FALSE"};
            s.xml = s.inherit ? (chance(20) ? "<property inherit=\"true\"><value>" : "<property><value>")
                              : std::string("<property inherit=\"") + FALSE_WORDS[pick(4)] + "\"><value>";
            for (int i = 0; i < count; ++i) {
                std::pair<std::string, std::string> pair("p" + std::to_string(pick(5)),
                                                         "v" + std::to_string(pick(100)));
                s.xml += "<element><name>" + pair.first + "</name><value>" + pair.second + "</value></element>";
                assertProperties(&s.properties, {pair});
                s.written.push_back(pair);
            }
            s.xml += "</value></property>";
            break;
        }
        case F_DURABILITY:
        case F_OWNERSHIP:
        case F_DESTINATION_ORDER: {
            static const char *const WORDS[][2][2] = {
                {{"VOLATILE_DURABILITY_QOS", "VOLATILE_DURABILITY_QOS"},
                 {"DDS_TRANSIENT_LOCAL_DURABILITY_QOS", "TRANSIENT_LOCAL_DURABILITY_QOS"}},
                {{"SHARED_OWNERSHIP_QOS", "SHARED_OWNERSHIP_QOS"},
                 {"EXCLUSIVE_OWNERSHIP_QOS", "EXCLUSIVE_OWNERSHIP_QOS"}},
                {{"BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS", "BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS"},
                 {"BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS", "BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS"}}};
            int row = field == F_DURABILITY ? 0 : field == F_OWNERSHIP ? 1 : 2;
            const char *policy = field == F_DURABILITY  ? "durability"
                                 : field == F_OWNERSHIP ? "ownership"
                                                        : "destination_order";
            int w = pick(2);
            s.xml = std::string("<") + policy + "><kind>" + WORDS[row][w][0] + "</kind></" + policy + ">";
            s.values = {WORDS[row][w][1]};
            break;
        }
        case F_MAX_BLOCKING_TIME:
            duration(true, &inner, &s.values);
            s.inner = "<max_blocking_time>" + inner + "</max_blocking_time>";
            s.xml = "<reliability>" + s.inner + "</reliability>";
            break;
        case F_LEASE_DURATION:
            duration(false, &inner, &s.values);
            s.xml = "<liveliness><lease_duration>" + inner + "</lease_duration></liveliness>";
            break;
        case F_LATENCY_BUDGET:
            duration(true, &inner, &s.values);
            s.xml = "<latency_budget><duration>" + inner + "</duration></latency_budget>";
            break;
        case F_TRANSPORT_PRIORITY: {
            int priority = pick(50) - 10;
            s.xml = "<transport_priority><value>" + std::to_string(priority) + "</value></transport_priority>";
            s.values = {std::to_string(priority)};
            break;
        }
        case F_MAX_INSTANCES: {
            static const char *const WORDS[][2] = {{"64", "64"},
                                                   {"100", "100"},
                                                   {"LENGTH_UNLIMITED", "LENGTH_UNLIMITED"},
                                                   {"DDS_LENGTH_UNLIMITED", "LENGTH_UNLIMITED"}};
            int w = pick(4);
            s.xml =
                std::string("<resource_limits><max_instances>") + WORDS[w][0] + "</max_instances></resource_limits>";
            s.values = {WORDS[w][1]};
            break;
        }
        case F_SERVICE_HISTORY_DEPTH: {
            int depth = 1 + pick(30);
            s.xml =
                "<durability_service><history_depth>" + std::to_string(depth) + "</history_depth></durability_service>";
            s.values = {std::to_string(depth)};
            break;
        }
        case F_PARTITION: {
            int count = pick(4);
            s.xml = "<partition><name>";
            for (int i = 0; i < count; ++i) {
                s.partition.push_back(std::string(1, (char)('a' + pick(4))));
                s.xml += "<element>" + s.partition.back() + "</element>";
            }
            s.xml += "</name></partition>";
            break;
        }
        default:
            break;
        }
        return s;
    }

    std::unique_ptr<Element> element(Kind kind)
    {
        std::unique_ptr<Element> e(new Element);
        e->kind = kind;
        if ((isEndpoint(kind) || kind == TOPIC) && chance(config_.filterPercent)) {
            e->hasFilter = true;
            e->filter = FILTERS[pick(6)];
        }
        std::vector<Field> fields = KIND_FIELDS[kind];
        std::shuffle(fields.begin(), fields.end(), random_);
        fields.resize(pick((int)fields.size() + 1));
        Setting *reliability = nullptr;
        for (Field field : fields) {
            e->settings.push_back(setting(field));
            e->inherit = e->inherit && e->settings.back().inherit;
        }
        /* A policy element appears once in an element: fields of the same policy are written together. */
        for (Setting &setting : e->settings) {
            if (setting.field != F_RELIABILITY && setting.field != F_MAX_BLOCKING_TIME) {
                continue;
            }
            if (reliability == nullptr) {
                reliability = &setting;
                continue;
            }
            reliability->inner += setting.inner;
            reliability->xml = "<reliability>" + reliability->inner + "</reliability>";
            setting.xml.clear();
        }
        e->aliasTag = isEndpoint(kind) && chance(25);
        return e;
    }

    /* Builds the model's profiles and the document that describes them. */
    std::string document(Model *model)
    {
        bool split = false;
        std::string xml = "<dds>\n";
        std::string openLibrary;
        for (int p = 0; p < config_.profiles; ++p) {
            std::unique_ptr<Profile> profile(new Profile);
            profile->library = "L" + std::to_string(pick(config_.libraries));
            profile->name = "P" + std::to_string(p);
            if (p > 0 && chance(70)) {
                profile->base = model->profiles[pick(p)].get();
            }
            if (p > 0 && chance(config_.multiBasePercent)) {
                int count = 1 + pick(2);
                for (int b = 0; b < count; ++b) {
                    profile->elementBases.push_back(model->profiles[pick(p)].get());
                }
            }
            static const char *const DEFAULT_WORDS[][2] = {
                {"true", "1"}, {"YES", "1"}, {"1", "1"}, {"DDS_BOOLEAN_TRUE", "1"}, {"false", ""}, {"no", ""}};
            if (chance(30)) {
                int w = pick(6);
                profile->isDefaultWord = DEFAULT_WORDS[w][0];
                profile->isDefault = DEFAULT_WORDS[w][1][0] == '1';
            }
            int elements = pick(6);
            for (int e = 0; e < elements; ++e) {
                profile->children.push_back(element((Kind)pick(KIND_COUNT)));
                Element *child = profile->children.back().get();
                child->name = "E" + std::to_string(e);
                child->owner = profile.get();
                if (p > 0 && chance(config_.elementBasePercent)) {
                    std::vector<const Element *> candidates;
                    for (const auto &earlier : model->profiles) {
                        for (const auto &other : earlier->children) {
                            if (Model::compatible(*other, child->kind)) {
                                candidates.push_back(other.get());
                            }
                        }
                    }
                    if (!candidates.empty() && chance(70)) {
                        child->elementBase = candidates[pick((int)candidates.size())];
                    } else {
                        child->profileBase = model->profiles[pick(p)].get();
                    }
                    child->baseQosName = chance(30);
                }
            }
            if (profile->library != openLibrary) {
                if (!openLibrary.empty()) {
                    xml += "</qos_library>\n";
                    /* The rest in a second file: its libraries continue those of the first, its bases lie there. */
                    if (!split && chance(config_.secondFilePercent)) {
                        xml += FILE_BREAK;
                        split = true;
                    }
                }
                xml += "<qos_library name=\"" + profile->library + "\">\n";
                openLibrary = profile->library;
            }
            xml += "<qos_profile name=\"" + profile->name + "\"";
            if (profile->base != nullptr) {
                xml += " base_name=\"" + profile->base->library + "::" + profile->base->name + "\"";
            }
            if (!profile->isDefaultWord.empty()) {
                xml += " is_default_qos=\"" + profile->isDefaultWord + "\"";
            }
            if (chance(15)) {
                xml += " is_default_participant_factory_profile=\"true\"";
            }
            xml += ">\n";
            if (!profile->elementBases.empty()) {
                xml += "  <base_name>";
                for (const Profile *base : profile->elementBases) {
                    xml += "<element>" + base->library + "::" + base->name + "</element>";
                }
                xml += "</base_name>\n";
            }
            for (const auto &child : profile->children) {
                const char *tag = !child->aliasTag        ? KIND_TAGS[child->kind]
                                  : child->kind == WRITER ? "writer_qos"
                                                          : "reader_qos";
                xml += std::string("  <") + tag + " name=\"" + child->name + "\"";
                if (Model::hasOwnBase(*child)) {
                    std::string base = child->elementBase != nullptr
                                           ? child->elementBase->owner->library +
                                                 "::" + child->elementBase->owner->name +
                                                 "::" + child->elementBase->name
                                           : child->profileBase->library + "::" + child->profileBase->name;
                    xml += std::string(child->baseQosName ? " base_qos_name=\"" : " base_name=\"") + base + "\"";
                }
                if (child->hasFilter) {
                    xml += " topic_filter=\"" + child->filter + "\"";
                }
                xml += ">";
                for (const Setting &s : child->settings) {
                    xml += s.xml;
                }
                xml += std::string("</") + tag + ">\n";
            }
            xml += "</qos_profile>\n";
            model->resolveAtEnd(profile.get());
            model->profiles.push_back(std::move(profile));
        }
        if (!openLibrary.empty()) {
            xml += "</qos_library>\n";
        }
        return xml + "</dds>\n";
    }

private:
    ModelConfig config_;
    std::mt19937 random_;
};

/* ---- The real tool, through its factory backend. ---- */

std::string writeQos(const QosToolBackend *backend, const char *library, const char *profile, Kind kind,
                     const char *topic)
{
    QosToolArguments arguments;
    clearArguments(&arguments);
    arguments.libraryName = library != nullptr ? DDS_String_dup(library) : nullptr;
    arguments.profileName = profile != nullptr ? DDS_String_dup(profile) : nullptr;
    arguments.qosTag = DDS_String_dup(KIND_TAGS[kind]);
    arguments.topicName = topic;
    char *text = backend->writeQosText(backend->self, &arguments);
    std::string result = text != nullptr ? text : "<no output>";
    DDS_String_free(text);
    freeArguments(&arguments);
    return result;
}

std::string describe(const std::map<std::string, std::string> &expected,
                     const std::map<std::string, std::string> &actual)
{
    std::string text;
    std::set<std::string> keys;
    for (const auto &entry : expected) {
        keys.insert(entry.first);
    }
    for (const auto &entry : actual) {
        keys.insert(entry.first);
    }
    for (const std::string &key : keys) {
        auto e = expected.find(key);
        auto a = actual.find(key);
        std::string ev = e != expected.end() ? e->second : "<absent>";
        std::string av = a != actual.end() ? a->second : "<absent>";
        if (ev != av) {
            text += "  " + key + ": model " + ev + ", printed " + av + "\n";
        }
    }
    return text;
}

/* A fresh directory for the document, and the tool's backend loading it. */
template <typename Base>
class ProfileDocumentFixture : public Base {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qel-tool-model-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
    }
    void TearDown() override
    {
        /* Also after a failed assertion: the factory would keep the document for the next test. */
        if (started_ != nullptr) {
            started_->finish(started_->self);
        }
        std::string command = "rm -rf '" + directory_ + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }

    /*
     * Writes the document, one file per part between file breaks, and has the
     * backend, started here, load the files in order as one -qosFile list;
     * finished at the end of the test.
     */
    bool load(const QosToolBackend *backend, const std::string &document)
    {
        std::string fileList;
        size_t from = 0;
        for (int part = 0; from < document.size(); ++part) {
            size_t at = document.find(FILE_BREAK, from);
            std::string text =
                at == std::string::npos ? document.substr(from) : document.substr(from, at - from) + "</dds>\n";
            if (part > 0) {
                text = "<dds>\n" + text;
            }
            from = at == std::string::npos ? document.size() : at + FILE_BREAK.size();
            std::string path = directory_ + "/profiles" + std::to_string(part) + ".xml";
            FILE *file = fopen(path.c_str(), "w");
            if (file == nullptr) {
                return false;
            }
            fputs(text.c_str(), file);
            fclose(file);
            fileList += (fileList.empty() ? "" : ";") + path;
        }
        start(backend);
        DDS_StringSeq urls = DDS_SEQUENCE_INITIALIZER;
        bool loaded = splitQosFileList(fileList.c_str(), &urls) && backend->loadProfiles(backend->self, &urls);
        DDS_StringSeq_finalize(&urls);
        return loaded;
    }

    void start(const QosToolBackend *backend)
    {
        backend->start(backend->self);
        started_ = backend;
    }
    void finish()
    {
        started_->finish(started_->self);
        started_ = nullptr;
    }

    std::string directory_;
    const QosToolBackend *started_ = nullptr;
};

class QosProfileOutputModel : public ProfileDocumentFixture<::testing::TestWithParam<ModelConfig>> {};
class QosProfileOutputMergedLookup : public ProfileDocumentFixture<::testing::Test> {};

/*
 * A profile without a reader of its own merges its base chain: the merged
 * element starts from the nearest reader, whose property list it takes over
 * from that finished element, and then has each ancestor's properties
 * asserted again. The grandparent's value of the shared name goes in first
 * and the parent's comes back last; the list must be the merged element's
 * own to be written.
 */
TEST_F(QosProfileOutputMergedLookup, BaseChainOverridingAPropertyMergesIntoTheLookupsOwnList)
{
    const QosToolBackend *backend = QosTool_getFactoryBackend();
    ASSERT_TRUE(load(backend, "<dds><qos_library name=\"L\">"
                              "<qos_profile name=\"P0\"><datareader_qos><property><value>"
                              "<element><name>p</name><value>1</value></element>"
                              "<element><name>q</name><value>1</value></element>"
                              "</value></property></datareader_qos></qos_profile>"
                              "<qos_profile name=\"P1\" base_name=\"L::P0\"><datareader_qos><property><value>"
                              "<element><name>p</name><value>2</value></element>"
                              "</value></property></datareader_qos></qos_profile>"
                              "<qos_profile name=\"P2\" base_name=\"L::P1\"/>"
                              "</qos_library></dds>\n"));
    for (const char *topic : {(const char *)nullptr, "Squares", (const char *)nullptr}) {
        Qos printed = qosFromFlat(flatten(writeQos(backend, "L", "P2", READER, topic)));
        EXPECT_EQ(printed.properties, (Properties{{"p", "2"}, {"q", "1"}})) << (topic != nullptr ? topic : "-");
    }
    /* The element it started from still holds its own list. */
    Qos parent = qosFromFlat(flatten(writeQos(backend, "L", "P1", READER, nullptr)));
    EXPECT_EQ(parent.properties, (Properties{{"p", "2"}, {"q", "1"}}));
}

TEST_P(QosProfileOutputModel, PrintedQosMatchesTheInheritanceModel)
{
    const ModelConfig config = GetParam();
    Model model;
    Generator generator(config);
    const QosToolBackend *backend = QosTool_getFactoryBackend();

    /* The library defaults of each kind, printed by the same tool before any profile is loaded. */
    start(backend);
    ASSERT_TRUE(backend->loadProfiles(backend->self, nullptr));
    for (int kind = 0; kind < KIND_COUNT; ++kind) {
        model.defaults[kind] = qosFromFlat(flatten(writeQos(backend, nullptr, nullptr, (Kind)kind, nullptr)));
        ASSERT_FALSE(model.defaults[kind].scalars.empty()) << KIND_TAGS[kind];
    }
    finish();

    std::string document = generator.document(&model);
    ASSERT_TRUE(load(backend, document)) << config << "\n" << document;

    std::string history;
    /* The default profile is the last one marked in document order. */
    {
        QosToolArguments arguments;
        clearArguments(&arguments);
        arguments.qosTag = DDS_String_dup("topic_qos");
        EXPECT_TRUE(backend->selectDefaultProfile(backend->self, &arguments));
        const Profile *chosen = model.defaultProfile();
        std::string got = arguments.profileName != nullptr
                              ? std::string(arguments.libraryName) + "::" + arguments.profileName
                              : "<none>";
        std::string want = chosen != nullptr ? chosen->library + "::" + chosen->name : "<none>";
        EXPECT_EQ(got, want) << config << "\n" << document;
        freeArguments(&arguments);
    }

    for (int step = 0; step < config.lookups && !HasFailure(); ++step) {
        Profile *profile = model.profiles[generator.pick((int)model.profiles.size())].get();
        Kind kind = (Kind)generator.pick(KIND_COUNT);
        bool takesTopic = isEndpoint(kind) || kind == TOPIC;
        const char *topic = takesTopic && generator.chance(75) ? TOPICS[generator.pick(5)] : nullptr;
        std::string topicText = topic != nullptr ? topic : "";
        history += "  " + std::to_string(step) + ": " + profile->library + "::" + profile->name + " " +
                   KIND_TAGS[kind] + (topic != nullptr ? std::string(" topic ") + topic : std::string()) + "\n";

        Qos expected = model.lookup(profile, kind, topic != nullptr ? &topicText : nullptr);
        std::string printed = writeQos(backend, profile->library.c_str(), profile->name.c_str(), kind, topic);
        std::map<std::string, std::string> actual = flatten(printed);
        std::map<std::string, std::string> want = flatFromQos(expected);
        EXPECT_EQ(actual, want) << config << ", step " << step << "\ndifferences:\n"
                                << describe(want, actual) << "history:\n"
                                << history << "printed:\n"
                                << printed << "document:\n"
                                << document;
    }
}

const ModelConfig MODEL_CONFIGS[] = {
    {1, 1, 4, 30, 0, 0, 0, 60},   {2, 2, 5, 40, 0, 0, 50, 60},    {3, 3, 6, 50, 0, 20, 0, 60},
    {4, 2, 6, 20, 0, 30, 50, 60}, {5, 3, 7, 60, 0, 0, 0, 60},     {6, 1, 3, 80, 0, 40, 0, 60},
    {7, 3, 8, 40, 30, 0, 50, 80}, {8, 2, 6, 50, 30, 20, 0, 80},   {9, 3, 5, 30, 50, 30, 50, 60},
    {10, 2, 7, 70, 30, 0, 0, 80}, {11, 3, 8, 50, 50, 40, 50, 80}, {12, 1, 6, 40, 40, 20, 0, 60},
};

INSTANTIATE_TEST_SUITE_P(Seeds, QosProfileOutputModel, ::testing::ValuesIn(MODEL_CONFIGS),
                         [](const ::testing::TestParamInfo<ModelConfig> &info) {
                             return "seed" + std::to_string(info.param.seed);
                         });

} // namespace
