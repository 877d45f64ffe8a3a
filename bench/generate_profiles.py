#!/usr/bin/env python3
"""Writes a profile file of about the given size for the tool benchmark.

Libraries Lib0.. of 20 profiles each; every profile but the first of its
library inherits the one before it, and holds a participant QoS with
properties and writer and reader QoS with topic filters. The request
Lib<last>::P19 resolves a chain of 20 profiles.
"""
import sys


def profile(library, index):
    name = f"P{index}"
    base = f' base_name="Lib{library}::P{index - 1}"' if index > 0 else ""
    return (
        f'  <qos_profile name="{name}"{base}>\n'
        f"   <participant_qos>\n"
        f"    <property><value>\n"
        f"     <element><name>bench.lib{library}.p{index}.a</name><value>{index * 7}</value></element>\n"
        f"     <element><name>bench.lib{library}.p{index}.b</name><value>v{library}</value>"
        f"<propagate>true</propagate></element>\n"
        f"    </value></property>\n"
        f"   </participant_qos>\n"
        f'   <datawriter_qos topic_filter="Topic{index % 10}*">\n'
        f"    <history><kind>KEEP_LAST_HISTORY_QOS</kind><depth>{index % 50 + 1}</depth></history>\n"
        f"    <deadline><period><sec>{index % 5 + 1}</sec><nanosec>0</nanosec></period></deadline>\n"
        f"    <property><value><element><name>bench.writer.{index}</name><value>{library}</value></element>"
        f"</value></property>\n"
        f"   </datawriter_qos>\n"
        f"   <datawriter_qos>\n"
        f"    <reliability><kind>RELIABLE_RELIABILITY_QOS</kind>"
        f"<max_blocking_time><sec>0</sec><nanosec>{index * 1000}</nanosec></max_blocking_time></reliability>\n"
        f"   </datawriter_qos>\n"
        f'   <datareader_qos topic_filter="Topic{index % 10}*">\n'
        f"    <reliability><kind>RELIABLE_RELIABILITY_QOS</kind></reliability>\n"
        f"    <resource_limits><max_samples>{index + 100}</max_samples></resource_limits>\n"
        f"   </datareader_qos>\n"
        f"  </qos_profile>\n"
    )


def document(size):
    parts = ["<?xml version=\"1.0\"?>\n<dds>\n"]
    total = len(parts[0])
    library = 0
    while True:
        parts.append(f' <qos_library name="Lib{library}">\n')
        for index in range(20):
            text = profile(library, index)
            parts.append(text)
            total += len(text)
        parts.append(" </qos_library>\n")
        library += 1
        if total >= size:
            break
    parts.append("</dds>\n")
    return "".join(parts), library


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: generate_profiles.py SIZE_IN_BYTES OUTPUT_FILE  (prints the last library's name)")
    text, libraries = document(int(sys.argv[1]))
    with open(sys.argv[2], "w") as output:
        output.write(text)
    print(f"Lib{libraries - 1}")


if __name__ == "__main__":
    main()
