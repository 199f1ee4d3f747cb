// What the identification record tells: serial number, model and firmware, capabilities.
#pragma once

#include "KvRdrLayout.h"

#include <array>
#include <cstdint>
#include <string>

// Element i = capability bit i.
using TKvFuncFlag = std::array<bool, 32>;

inline constexpr int KvFuncFlagNameCount = 20;
// Names of capability bits 0-19; higher bits have none and are not shown.
extern const std::array<const char*, KvFuncFlagNameCount> KvFuncFlagNames;

struct TKvVersionParts {
    std::uint8_t minor;
    std::uint8_t major;
    std::uint8_t hardware;
    std::uint8_t model;
};

TKvVersionParts SplitVersion(std::uint32_t version);

// Short model name of a model code, "Неизв." for codes the program does not know.
std::string KvModelName(std::uint8_t modelCode);

// "0A-1B-2C-3D": most significant byte first.
std::string FormatSerNumber(std::uint32_t serNumber);

// "KL-36 Multi | fw:3.14 hw:2".
std::string FormatVersion(std::uint32_t version);

TKvFuncFlag SplitFuncFlag(std::uint32_t funcFlag);
