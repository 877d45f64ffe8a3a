#!/bin/sh
# Sets up, builds the program and prints the DataWriter QoS of the shipped example profile.
set -e
cd "$(dirname "$0")/.."
sh scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQEL_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target QELXMLOutputUtility
cd examples
exec ../build/release/QELXMLOutputUtility -qosFile example_qos_profiles.xml \
  -profilePath ExampleLibrary::ReliableProfile -qosTag datawriter_qos "$@"
