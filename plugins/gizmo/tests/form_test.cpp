// The clearance model form without a database: the level presets fill the
// 22 spin boxes, "NULL" zeroes them, and the parameters read back as shown.
#include "jkmx_gl.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>

TEST(ModelForm, LevelFillsTheSpinBoxes)
{
    jkmx_gl form;
    auto* level = form.findChild<QComboBox*>("comb_level");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->count(), 5);
    EXPECT_EQ(level->itemText(2), "二级");
    const char* names[] = {"spin_length1", "spin_slope1", "spin_height1", "spin_length2", "spin_slope2",
                           "spin_height2", "spin_length3", "spin_slope3", "spin_height3", "spin_length4",
                           "spin_slope4", "spin_height4", "spin_ksl", "spin_djkwidth", "spin_gdm_slope",
                           "spin_nsp_bj", "spin_nsp_height", "spin_zxm_bj", "spin_zxm_slope", "spin_zxm_height",
                           "spin_wsp_height", "spin_widthMax"};
    const double second[] = {1500, 75, 20, 8000, 50, 180, 5500, 1, 180, 5000, 25,
                             380, 0.15, 3000, 10, 3500, 60, 13100, 30, 380, 380, 13100};
    level->setCurrentIndex(level->findText("二级"));
    for (int i = 0; i < 22; ++i) {
        auto* spin = form.findChild<QDoubleSpinBox*>(names[i]);
        ASSERT_NE(spin, nullptr) << names[i];
        EXPECT_DOUBLE_EQ(spin->value(), second[i]) << names[i];
        EXPECT_DOUBLE_EQ(form.readSurfaceParameters()[i], second[i]) << names[i];
    }
    EXPECT_DOUBLE_EQ(form.findChild<QDoubleSpinBox*>("spin_ksl")->singleStep(), 0.01);
    level->setCurrentIndex(0);
    for (int i = 0; i < 22; ++i)
        EXPECT_EQ(form.findChild<QDoubleSpinBox*>(names[i])->value(), 0.0) << names[i];
}
