#ifndef QEL_TESTS_PRES_PSSERVICE_PSSERVICEMODELRULES_H
#define QEL_TESTS_PRES_PSSERVICE_PSSERVICEMODELRULES_H

#include <fnmatch.h>
#include <stdint.h>

#include <sstream>
#include <string>
#include <vector>

#include "dds/qos/StandardPolicies.h"
#include "osapi/NtpTime.h"

/*
 * The reference rules the matching model tests hold the service to, written from the DDS semantics of offered
 * and requested QoS and of partition names, not from the service's code.
 */

/* One side's QoS as the rules see it: the durations as (seconds, fraction). */
struct PsModelQos {
    int32_t reliable;
    int32_t acknowledgmentKind;
    int32_t ownershipKind;
    PRESPresentationQosPolicy presentation;
    int32_t livelinessKind;
    QELNtpTime lease;
    int32_t durabilityKind;
    QELNtpTime deadline;
    QELNtpTime latencyBudget;
    int32_t destinationOrderKind;
    std::vector<uint16_t> representations;
};

/* Policy ids of the status, as the upper layer maps them. */
enum PsModelPolicy {
    kPsModelReliability = 11,
    kPsModelOwnership = 6,
    kPsModelPresentation = 3,
    kPsModelLiveliness = 8,
    kPsModelDurability = 2,
    kPsModelDeadline = 4,
    kPsModelLatencyBudget = 5,
    kPsModelDestinationOrder = 12,
    kPsModelRepresentation = 32,
};

inline int64_t psModelTicks(const QELNtpTime &t)
{
    return (int64_t)t.sec * 4294967296LL + (int64_t)t.frac;
}

/*
 * The failing policies of a pair, in the order the status is told of them. A reader asks, a writer offers: the
 * offer must be at least as strong as the request in every ordered policy, equal in ownership, no longer in every
 * period, and the writer's first representation must be one the reader accepts (an empty list is XCDR alone).
 */
inline std::vector<int32_t> psModelFailures(const PsModelQos &w, const PsModelQos &r)
{
    std::vector<int32_t> failed;
    if (r.reliable == 1 && w.reliable == 0) {
        failed.push_back(kPsModelReliability);
    }
    /* A reader that acknowledges by application needs a writer that waits for it. */
    if (r.acknowledgmentKind != 0 && w.acknowledgmentKind == 0) {
        failed.push_back(kPsModelReliability);
    }
    if (w.ownershipKind != r.ownershipKind) {
        failed.push_back(kPsModelOwnership);
    }
    /* Scope 3 asks for whatever the writer offers. */
    const bool scopeTooNarrow =
        r.presentation.access_scope != 3 && w.presentation.access_scope < r.presentation.access_scope;
    if (scopeTooNarrow || (r.presentation.coherent_access && !w.presentation.coherent_access) ||
        (r.presentation.ordered_access && !w.presentation.ordered_access)) {
        failed.push_back(kPsModelPresentation);
    }
    if (w.livelinessKind < r.livelinessKind || psModelTicks(w.lease) > psModelTicks(r.lease)) {
        failed.push_back(kPsModelLiveliness);
    }
    if (w.durabilityKind < r.durabilityKind) {
        failed.push_back(kPsModelDurability);
    }
    if (psModelTicks(w.deadline) > psModelTicks(r.deadline)) {
        failed.push_back(kPsModelDeadline);
    }
    if (psModelTicks(w.latencyBudget) > psModelTicks(r.latencyBudget)) {
        failed.push_back(kPsModelLatencyBudget);
    }
    if (w.destinationOrderKind < r.destinationOrderKind) {
        failed.push_back(kPsModelDestinationOrder);
    }
    const uint16_t offered = w.representations.empty() ? 0 : w.representations[0];
    const std::vector<uint16_t> accepted = r.representations.empty() ? std::vector<uint16_t>{0} : r.representations;
    bool found = false;
    for (uint16_t id : accepted) {
        found = found || id == offered;
    }
    if (!found) {
        failed.push_back(kPsModelRepresentation);
    }
    return failed;
}

inline std::string psModelDescribe(const PsModelQos &q)
{
    std::ostringstream out;
    out << "rel " << q.reliable << " ack " << q.acknowledgmentKind << " own " << q.ownershipKind << " pres "
        << q.presentation.access_scope << q.presentation.coherent_access << q.presentation.ordered_access << " live "
        << q.livelinessKind << "/" << q.lease.sec << ":" << q.lease.frac << " dur " << q.durabilityKind << " dl "
        << q.deadline.sec << ":" << q.deadline.frac << " lb " << q.latencyBudget.sec << ":" << q.latencyBudget.frac
        << " order " << q.destinationOrderKind << " repr {";
    for (uint16_t id : q.representations) {
        out << id << " ";
    }
    out << "}";
    return out.str();
}

struct PsModelPartitionSide {
    bool present; /* false: the holder names no partition */
    std::vector<std::string> names;
};

inline std::string psModelJoin(const PsModelPartitionSide &side)
{
    if (!side.present) {
        return "(none)";
    }
    std::string joined;
    for (size_t i = 0; i < side.names.size(); ++i) {
        joined += (i > 0 ? "," : "") + side.names[i];
    }
    return joined;
}

/* A name is a pattern when it holds a wildcard character that no backslash escapes. */
inline bool psModelIsPattern(const std::string &name)
{
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\') {
            ++i;
            continue;
        }
        if (name[i] == '*' || name[i] == '?' || name[i] == '[' || name[i] == '!') {
            return true;
        }
    }
    return false;
}

/* Two names match when equal and plain, or when exactly one is a pattern that takes the other; two patterns never. */
inline bool psModelNamesMatch(const std::string &a, const std::string &b)
{
    const bool pa = psModelIsPattern(a);
    const bool pb = psModelIsPattern(b);
    if (pa && pb) {
        return false;
    }
    if (pa) {
        return fnmatch(a.c_str(), b.c_str(), 0) == 0;
    }
    if (pb) {
        return fnmatch(b.c_str(), a.c_str(), 0) == 0;
    }
    return a == b;
}

inline bool psModelListsMatch(const std::vector<std::string> &a, const std::vector<std::string> &b)
{
    for (const std::string &x : a) {
        for (const std::string &y : b) {
            if (psModelNamesMatch(x, y)) {
                return true;
            }
        }
    }
    return false;
}

/*
 * A holder without partitions is in the default partition, the empty name (or, when the default partition
 * matches all, matches anything); a list of patterns only is in the default partition too unless patterns are
 * kept out of it; and when the default partition matches all, a list naming the empty partition matches anything.
 */
inline bool psModelPartitionsMatch(const PsModelPartitionSide &a, const PsModelPartitionSide &b, bool matchesAll,
                                   bool excludeDefault)
{
    if (!a.present && !b.present) {
        return true;
    }
    if (matchesAll && (!a.present || !b.present)) {
        return true;
    }
    const std::vector<std::string> defaultOnly = {""};
    const std::vector<std::string> &left = a.present ? a.names : defaultOnly;
    const std::vector<std::string> &right = b.present ? b.names : defaultOnly;
    if (psModelListsMatch(left, right)) {
        return true;
    }
    auto patternsOnly = [](const PsModelPartitionSide &side) {
        if (!side.present) {
            return false;
        }
        for (const std::string &name : side.names) {
            if (!psModelIsPattern(name)) {
                return false;
            }
        }
        return true;
    };
    if (!excludeDefault) {
        const bool leftPatterns = patternsOnly(a);
        const bool rightPatterns = patternsOnly(b);
        if (leftPatterns && rightPatterns) {
            return true;
        }
        if (rightPatterns && (matchesAll || psModelListsMatch(left, defaultOnly))) {
            return true;
        }
        if (leftPatterns && (matchesAll || psModelListsMatch(defaultOnly, right))) {
            return true;
        }
    }
    if (matchesAll) {
        for (const std::string &name : left) {
            if (name.empty()) {
                return true;
            }
        }
        for (const std::string &name : right) {
            if (name.empty()) {
                return true;
            }
        }
    }
    return false;
}

#endif
