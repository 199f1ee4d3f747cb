// The terminal's error codes and their texts, looked up by code for the driver's last error.
#pragma once

#include <QString>

#include <span>

struct TFaceErrorRow {
    const char* Code;
    const char* Text; // UTF-8
};

// The driver's own codes, the terminal's success code and every error code the terminal returns.
std::span<const TFaceErrorRow> FaceErrorTable();

// "No errors" for an empty code, "Unknown" for a code missing from the table; codes compare exactly.
QString FaceErrorText(const QString& code);
