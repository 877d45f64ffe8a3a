#!/bin/sh
# Sets up, builds the program and prints the DataWriter QoS of the shipped example profile.
set -e
cd "$(dirname "$0")/.."
sh scripts/setup.sh
cmake -S . -B build/example -G Ninja -DCMAKE_BUILD_TYPE=Release -DQEL_BUILD_TESTS=OFF >/dev/null
cmake --build build/example --target QELXMLOutputUtility
cd examples
exec ../build/example/QELXMLOutputUtility -qosFile example_qos_profiles.xml \
  -profilePath ExampleLibrary::ReliableProfile -qosTag datawriter_qos "$@"
