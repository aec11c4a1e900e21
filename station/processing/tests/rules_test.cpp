// Per-pixel rules of the vegetation products, on worked examples.
#include "skylookprocessing/vegetationrules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

using namespace skyproc;

TEST(VegetationRules, IndexOfPixel)
{
    // The bands come in the order green, red, red edge, near infrared: NDVI is 0.15 / 0.25 = 0.6,
    // GNDVI 0.14 / 0.26 and NDRE 0.08 / 0.32 = 0.25.
    EXPECT_NEAR(vegetationIndexOfPixel(RunIndex::Ndvi, 0.06f, 0.05f, 0.12f, 0.2f), 0.6f, 1e-6);
    EXPECT_NEAR(vegetationIndexOfPixel(RunIndex::Gndvi, 0.06f, 0.05f, 0.12f, 0.2f), 0.538462f, 1e-6);
    EXPECT_NEAR(vegetationIndexOfPixel(RunIndex::Ndre, 0.06f, 0.05f, 0.12f, 0.2f), 0.25f, 1e-6);
    EXPECT_EQ(vegetationIndexOfPixel(RunIndex::Ndvi, 0.1f, 0.3f, 0.2f, 0.3f), 0.0f);
    // An index that cannot be computed comes out as 0, not as NaN.
    EXPECT_EQ(vegetationIndexOfPixel(RunIndex::Ndvi, 0.1f, NAN, 0.2f, NAN), 0.0f);
    // The blank test also covers bands the index does not use: green at 0 blanks an NDVI pixel.
    // The next line shows that the limit lies above exact zero, as a red edge of 0.000005 is blank
    // too.
    EXPECT_EQ(vegetationIndexOfPixel(RunIndex::Ndvi, 0.0f, 0.3f, 0.2f, 0.3f), kBlankIndexValue);
    EXPECT_EQ(vegetationIndexOfPixel(RunIndex::Gndvi, 0.1f, 0.3f, 0.000005f, 0.3f), kBlankIndexValue);
    // The raw quotient is 0.7 / -0.3, about -2.33.
    EXPECT_EQ(vegetationIndexOfPixel(RunIndex::Ndvi, 0.1f, -0.5f, 0.2f, 0.2f), -1.0f); // clamped
}

// The two numberings as task maps carry them: a run counts NDVI, GNDVI,
// NDRE; region statistics NDVI, NDRE, GNDVI, reflectance.
TEST(VegetationRules, IndexNumberings)
{
    // Being enums without a conversion to int, the two types cannot be swapped or used as plain
    // numbers by accident. The value 1 is GNDVI in one and NDRE in the other.
    static_assert(std::is_enum_v<RunIndex> && std::is_enum_v<StatisticsIndex>);
    static_assert(!std::is_convertible_v<RunIndex, int> && !std::is_convertible_v<StatisticsIndex, int>);
    const struct {
        int value;
        bool known;
        RunIndex index;
        const char* name;
    } runs[] = {{0, true, RunIndex::Ndvi, "NDVI"}, {1, true, RunIndex::Gndvi, "GNDVI"},
                {2, true, RunIndex::Ndre, "NDRE"}, {3, false, RunIndex::Ndvi, ""}, {-1, false, RunIndex::Ndvi, ""}};
    // An unknown run number is refused, so the index is compared only for known ones.
    for (const auto& c : runs) {
        RunIndex index = RunIndex::Ndvi;
        EXPECT_EQ(runIndexFrom(c.value, index), c.known) << c.value;
        if (c.known) {
            EXPECT_EQ(index, c.index) << c.value;
            EXPECT_EQ(indexName(index), QString::fromLatin1(c.name)) << c.value;
        }
    }
    const struct {
        int value;
        StatisticsIndex index;
        const char* name;
    } statistics[] = {{0, StatisticsIndex::Ndvi, "NDVI"},        {1, StatisticsIndex::Ndre, "NDRE"},
                      {2, StatisticsIndex::Gndvi, "GNDVI"},      {3, StatisticsIndex::Reflectance, ""},
                      {7, StatisticsIndex::Ndvi, "NDVI"}};
    // Statistics numbers have no refusal: 7 falls back to NDVI. Reflectance is known but has an
    // empty name.
    for (const auto& c : statistics) {
        EXPECT_EQ(statisticsIndexFrom(c.value), c.index) << c.value;
        EXPECT_EQ(indexName(statisticsIndexFrom(c.value)), QString::fromLatin1(c.name)) << c.value;
    }
}

TEST(VegetationRules, CoverageOfPixel)
{
    CoverageThresholds t{0.2f, 0.8f, 0.0f, 1.5f};
    PixelKind kind;
    // NDVI 0.6 lies between soil 0.2 and vegetation 0.8, so the cover is 0.4 / 0.6.
    EXPECT_NEAR(coverageOfPixel(0.06f, 0.05f, 0.12f, 0.2f, t, kind), 2.0f / 3.0f, 1e-5);
    EXPECT_EQ(kind, PixelKind::Valid);
    t.gred = -0.02f; // r2 - r1 = -0.01 is not below -0.02: soil
    EXPECT_EQ(coverageOfPixel(0.06f, 0.05f, 0.12f, 0.2f, t, kind), 0.0f);
    t.gred = 0.0f;
    // NDVI 0.34 counts as soil even above ndvi_soil; the pixel passes the other
    // soil tests (r2 - r1 = -0.02 < gred, r3 / r2 = 3 >= rrvi), as the same
    // pixel with NDVI 0.37 shows.
    t.ndviSoil = 0.1f;
    // Without the fixed soil rule this pixel would get (0.34 - 0.1) / 0.7, about 0.34. It still
    // counts as valid, with cover 0.
    EXPECT_EQ(coverageOfPixel(0.12f, 0.1f, 0.3f, 0.2030303f, t, kind), 0.0f);
    EXPECT_EQ(kind, PixelKind::Valid);
    const float ndvi = (0.2181818f - 0.1f) / (0.2181818f + 0.1f);
    EXPECT_NEAR(coverageOfPixel(0.12f, 0.1f, 0.3f, 0.2181818f, t, kind), (ndvi - 0.1f) / 0.7f, 1e-5);
    // r2 - r1 equal to gred: soil.
    t = CoverageThresholds{0.2f, 0.8f, 0.25f - 0.125f, 1.0f};
    // These values are exact in binary, so the difference equals gred to the last bit. NDVI 0.6
    // and the ratio 2 pass the other tests.
    EXPECT_EQ(coverageOfPixel(0.125f, 0.25f, 0.5f, 1.0f, t, kind), 0.0f);
    // Blank and non-finite pixels.
    EXPECT_TRUE(std::isnan(coverageOfPixel(0.0f, 0.05f, 0.12f, 0.2f, t, kind)));
    // Blank and non-finite pixels both return NaN, so the kind alone tells them apart; runPreview
    // adds only the second sort to the total area.
    EXPECT_EQ(kind, PixelKind::Blank);
    EXPECT_TRUE(std::isnan(coverageOfPixel(NAN, 0.05f, 0.12f, 0.2f, t, kind)));
    EXPECT_EQ(kind, PixelKind::NonFinite);
    // Full cover is capped at 1.
    t = CoverageThresholds{0.2f, 0.5f, 0.1f, 1.0f};
    // NDVI is about 0.89, which would give 0.69 / 0.3, about 2.3.
    EXPECT_EQ(coverageOfPixel(0.06f, 0.05f, 0.12f, 0.9f, t, kind), 1.0f);
}

TEST(VegetationRules, CropGrowthSample)
{
    bool valid = false, crop = false;
    // 0.1 - 0.15 = -0.05 lies below the limit -0.01, so this is crop. With 0.105 the difference is
    // -0.005, and the sample stays valid but is no crop.
    EXPECT_NEAR(cropGrowthOfSample(0.5f, 0.1f, 0.15f, 0.2f, -0.01f, valid, crop), 0.4f / 0.6f, 1e-6);
    EXPECT_TRUE(valid && crop);
    EXPECT_EQ(cropGrowthOfSample(0.5f, 0.1f, 0.105f, 0.2f, -0.01f, valid, crop), 0.0f);
    EXPECT_TRUE(valid);
    EXPECT_FALSE(crop);
    // Computed in float like the rule's own value, so that the threshold can equal it exactly.
    const float ndvi = (0.5f - 0.1f) / (0.5f + 0.1f);
    EXPECT_EQ(cropGrowthOfSample(0.5f, 0.1f, 0.2f, ndvi, -0.01f, valid, crop), 0.0f); // equal: not crop
    // Both terms of the quotient are 0, so the sample is not valid.
    EXPECT_EQ(cropGrowthOfSample(0.0f, 0.0f, 0.2f, 0.2f, -0.01f, valid, crop), 0.0f);
    EXPECT_FALSE(valid);
}

TEST(VegetationRules, MaskVegetation)
{
    // Both pixels pass the NDVI limit 0.3, with about 0.78 and 0.54, so only the red minus green
    // test separates them.
    EXPECT_TRUE(isMaskVegetation(0.06f, 0.05f, 0.40f, 0.3f, 0.05f));
    EXPECT_FALSE(isMaskVegetation(0.06f, 0.12f, 0.40f, 0.3f, 0.05f)); // r - g = 0.06 >= gred
}
