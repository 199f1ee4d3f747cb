// The window's settings controls as data: which control edits which property of the
// settings model, with its caption, items or range, and the group it sits in.
#pragma once

#include "KvReaderConfig.h"

#include <QString>
#include <QStringList>

#include <vector>

enum class TKvControlKind { Spin, HexSpin, Combo, Check, DisplayCombo };

// The settings groups, each a group box of the window.
enum class TKvSettingsGroup {
    CardMask,   // GroupBox1
    Controller, // GroupBox2
    Reader,     // GroupBox3
    AddIface,   // GroupBox4
    Keyboard,   // GroupBox5
    Soaa,       // GroupBox6
    Mifare,     // GroupBox7
    Extra,      // GroupBox10, never locked
    Connection, // the connection group's display-only lists
};

struct TKvSettingControl {
    const char* name;
    TKvControlKind kind;
    QString caption; // lines of a multi-line label separated by "\n"
    QStringList items;
    int min = 0;
    int max = 0;
    TKvSettingsGroup group;
    bool hidden = false;
    int (*get)(const TKvReaderConfig&);
    void (*set)(TKvReaderConfig&, int);
};

// The 8-byte codes typed as hexadecimal text; the model takes them on write only.
struct TKvHexCodeField {
    const char* name;
    QString caption;
    TKvSettingsGroup group;
    TKvcode (*get)(const TKvReaderConfig&);
    void (*set)(TKvReaderConfig&, const TKvcode&);
};

struct TKvGroupInfo {
    TKvSettingsGroup group;
    const char* name;
    QString caption;
};

const std::vector<TKvSettingControl>& KvSettingControls();
const std::vector<TKvHexCodeField>& KvHexCodeFields();
// The group boxes in the order they are laid out, Connection excluded.
const std::vector<TKvGroupInfo>& KvSettingsGroups();
