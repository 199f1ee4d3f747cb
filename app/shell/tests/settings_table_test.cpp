// The window offers every setting a user edits, each once and with a control that fits its
// kind; a setting added to the table without a control shows here.
#include "SettingsControlTable.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using K = TKvSettingKind;
using C = TKvControlKind;

bool Fits(const TKvSettingRow& setting, C control) {
    switch (control) {
    case C::Check:
        return setting.kind == K::Flag;
    case C::Spin:
    case C::HexSpin:
        return setting.kind == K::Number && setting.values.empty();
    case C::Combo:
    case C::DisplayCombo:
        return !setting.values.empty();
    }
    return false;
}

TEST(SettingsControlTable, EverySettingOnceWithAFittingControl) {
    std::map<std::string_view, int> shown;
    for (const TKvSettingControl& control : KvSettingControls()) {
        SCOPED_TRACE(control.name);
        ASSERT_NE(control.setting, nullptr);
        ++shown[control.setting->name];
        EXPECT_TRUE(Fits(*control.setting, control.kind));
        if (control.kind == C::Combo || control.kind == C::DisplayCombo) {
            EXPECT_EQ(control.items.size(), static_cast<qsizetype>(control.setting->values.size()));
        }
    }
    for (const TKvHexCodeField& field : KvHexCodeFields()) {
        SCOPED_TRACE(field.name);
        ASSERT_NE(field.setting, nullptr);
        ++shown[field.setting->name];
        EXPECT_EQ(field.setting->kind, K::HexCode);
    }
    for (const TKvSettingRow& row : KvSettingRows) {
        SCOPED_TRACE(std::string(row.name));
        // Read-only values and the door group list have no control of their own.
        const bool editable = row.kind != K::ReadOnly && row.kind != K::WordList;
        EXPECT_EQ(shown[row.name], editable ? 1 : 0);
    }
}

} // namespace
