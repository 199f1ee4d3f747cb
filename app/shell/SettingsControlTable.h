// The window's settings controls as data: which control edits which setting of the setting
// table, with its caption and the group it sits in. Items and ranges come from the table.
#pragma once

#include "KvReaderConfig.h"

#include <QString>
#include <QStringList>

#include <functional>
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
    const TKvSettingRow* setting;
    const char* name;
    TKvControlKind kind;
    QString caption; // lines of a multi-line label separated by "\n"
    QStringList items;
    int min = 0;
    int max = 0;
    TKvSettingsGroup group;
    bool hidden = false;
    // A list's item index, or -1 when no item names what the reader holds.
    std::function<int(const TKvReaderConfig&)> get;
    std::function<void(TKvReaderConfig&, int)> set;
};

// The 8-byte codes typed as hexadecimal text; the model takes them on write only.
struct TKvHexCodeField {
    const TKvSettingRow* setting;
    const char* name;
    QString caption;
    TKvSettingsGroup group;
    std::function<TKvcode(const TKvReaderConfig&)> get;
    std::function<void(TKvReaderConfig&, const TKvcode&)> set;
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
