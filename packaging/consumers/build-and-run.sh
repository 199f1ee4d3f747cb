#!/bin/sh
# Builds the consumer program against the installed libkvsdk twice, with pkg-config and with
# CMake's find_package, and runs both. Argument: a scratch folder.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=${1:?a scratch folder}
mkdir -p "$work"
version=$(pkg-config --modversion kvsdk)

echo "C consumer: cc \$(pkg-config --cflags --libs kvsdk)"
# shellcheck disable=SC2046 # pkg-config's flags are meant to be split
cc -std=c99 -Wall -Wextra -Werror -o "$work/c_consumer" "$here/kvsdk_consumer.c" $(pkg-config --cflags --libs kvsdk)
"$work/c_consumer" "$version"

echo "CMake consumer: find_package(kvsdk), kvsdk::kvsdk"
cmake -S "$here" -B "$work/cmake" -DCMAKE_BUILD_TYPE=Release >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; exit 1; }
cmake --build "$work/cmake" >>"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; exit 1; }
"$work/cmake/kvsdk_consumer" "$version"
