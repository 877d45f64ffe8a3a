#ifndef QEL_BENCH_DISCOVERY_CYCLONEDISCOVERYSIDE_H
#define QEL_BENCH_DISCOVERY_CYCLONEDISCOVERYSIDE_H

#ifdef __cplusplus
extern "C" {
#endif

/*
 * One Cyclone participant of domain, configured through CYCLONEDDS_URI, with
 * endpoints writers on topics <side>0.. and as many readers on the other
 * side's topics: the seconds until every one of them matched, or a negative
 * number when that took more than bound seconds or an entity failed.
 */
double CycloneDiscoverySide_run(char side, int domain, int endpoints, double bound);

#ifdef __cplusplus
}
#endif

#endif
