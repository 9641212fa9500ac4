// The two exported tables: the preset scenes and the master gain steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "peq/peq.h"

namespace {

// The scenes as they were delivered, column by column: band count, frequency
// column, gains of rows 0..9, types of rows 0..9, and the rows whose q is not 5.
struct SceneText {
    int count;
    char column;
    int gain[10];
    int type[10];
    std::vector<std::pair<int, int>> q;  // (row, q)
};

const int kColumnF[10] = {320, 640, 1250, 2500, 5000, 10000, 20000, 40000, 80000, 160000};
const int kColumnG[10] = {10000, 20000, 40000, 80000, 160000, 320, 640, 1250, 2500, 5000};

const SceneText kScenes[22] = {
    {10, 'F', {40, 40, 30, 5, 18, 10, 25, 40, 39, 18}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 2}, {}},
    {5,
     'F',
     {50, 43, 15, 10, 18, 0, 0, 0, 0, 0},
     {1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     {{5, 50}, {6, 50}, {7, 50}, {8, 50}, {9, 50}}},
    {5,
     'F',
     {-50, -40, -30, -20, -10, 0, 0, 0, 0, 0},
     {1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     {{6, 50}, {7, 50}, {8, 50}, {9, 50}}},
    {10, 'F', {40, 30, 20, 15, -15, -15, 0, 15, 25, 30}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 2}, {}},
    {10, 'F', {25, 55, 40, 0, 10, 17, 35, 30, 25, 0}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 2}, {}},
    {10, 'F', {50, 30, 0, -10, 30, 20, 10, -20, -30, -25}, {1, 0, 0, 0, 0, 0, 0, 0, 2, 2}, {}},
    {10, 'F', {40, 35, 15, 0, -35, 50, 0, 5, 23, 25}, {1, 0, 0, 0, 0, 0, 0, 0, 2, 2}, {{5, 15}}},
    {10,
     'F',
     {35, 35, -15, 30, -10, -10, 25, -15, 20, 30},
     {1, 0, 0, 0, 0, 0, 0, 0, 0, 2},
     {{2, 15}, {7, 15}, {3, 20}, {6, 25}}},
    {10, 'F', {50, 40, -15, 58, -15, -15, 0, 25, 40, 5}, {1, 0, 0, 0, 0, 0, 0, 0, 2, 2}, {{3, 25}}},
    {10, 'F', {55, 40, 0, 30, -25, -25, -25, 0, 40, 35}, {1, 0, 0, 0, 0, 0, 0, 0, 2, 2}, {{3, 15}}},
    {10,
     'F',
     {60, 40, -10, 20, -10, 10, 0, -50, 85, 30},
     {1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     {{2, 15}, {8, 15}, {3, 50}}},
    {10, 'F', {-55, -15, -5, 15, 40, 25, 0, -25, 40, 15}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 2}, {}},
    {10,
     'F',
     {30, 20, -35, 25, 30, -25, 25, 35, 20, 35},
     {1, 0, 0, 0, 0, 0, 0, 0, 0, 2},
     {{0, 50}, {5, 10}}},
    {10, 'F', {-30, 0, 0, 10, 25, 35, 20, 0, -15, -17}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 2}, {}},
    {10, 'F', {20, 45, 40, 0, -35, -25, 17, 18, 20, 17}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 2}, {{0, 15}}},
    {10, 'F', {50, 20, 20, 10, -10, -15, 0, 34, 10, 10}, {0, 0, 0, 0, 0, 0, 2, 2, 2, 2}, {}},
    {10, 'F', {60, 45, -10, -10, -10, -10, -10, -10, -10, -10}, {1, 2, 2, 2, 2, 2, 2, 2, 2, 2}, {}},
    {10, 'F', {-31, -5, 0, 5, 25, 35, 25, 35, 20, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}},
    {5, 'G', {15, 15, 15, 15, 15, 0, 0, 0, 0, 0}, {2, 2, 2, 2, 2, 0, 0, 0, 0, 0}, {}},
    {5,
     'G',
     {-15, -15, -15, -15, -15, 0, 0, 0, 0, 0},
     {2, 2, 2, 2, 2, 0, 0, 0, 0, 0},
     {{2, 50}, {3, 50}, {4, 50}}},
    {10, 'F', {-15, -30, -30, 15, 40, 40, -10, -10, -10, -10}, {0, 0, 0, 0, 0, 0, 2, 2, 2, 2}, {}},
    {10, 'F', {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}},
};

TEST(SceneTable, MatchesTheDeliveredScenesWordForWord) {
    static_assert(sizeof scene == 902 * sizeof(int32_t));
    for (int s = 0; s < 22; ++s) {
        const SceneText &t = kScenes[s];
        int q[10] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
        for (const auto &[row, value] : t.q) q[row] = value;
        const int *fc = t.column == 'F' ? kColumnF : kColumnG;
        EXPECT_EQ(scene[s][0], t.count) << "scene " << s + 1;
        for (int j = 0; j < 10; ++j) {
            const int32_t *row = &scene[s][1 + 4 * j];
            EXPECT_EQ(row[0], fc[j]) << "scene " << s + 1 << " row " << j;
            EXPECT_EQ(row[1], t.gain[j]) << "scene " << s + 1 << " row " << j;
            EXPECT_EQ(row[2], q[j]) << "scene " << s + 1 << " row " << j;
            EXPECT_EQ(row[3], t.type[j]) << "scene " << s + 1 << " row " << j;
        }
    }
}

TEST(SceneTable, TellingFacts) {
    const int32_t *flat = &scene[0][0];
    EXPECT_EQ(flat[41 * 21], 10);  // band count of scene 22
    const int32_t scene1_row9[4] = {160000, 18, 5, 2};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(scene[0][1 + 4 * 9 + i], scene1_row9[i]);
    for (int s = 0; s < 22; ++s) {
        EXPECT_TRUE(scene[s][0] == 5 || scene[s][0] == 10);
        if (scene[s][0] != 5) continue;
        for (int j = 5; j < 10; ++j) {
            EXPECT_EQ(scene[s][1 + 4 * j + 1], 0) << "filler gain, scene " << s + 1;
            EXPECT_EQ(scene[s][1 + 4 * j + 3], 0) << "filler type, scene " << s + 1;
        }
    }
}

TEST(GainTable, FollowsItsFormulaAndTellingEntries) {
    for (int i = 0; i < 81; ++i) {
        const double exact = 2048.0 * std::pow(10.0, (i - 40) / 40.0);
        EXPECT_EQ(CONVERTDB2DCTABLE[i], static_cast<int16_t>(std::floor(exact + 0.5))) << i;
        if (i > 0) {
            EXPECT_GT(CONVERTDB2DCTABLE[i], CONVERTDB2DCTABLE[i - 1]);
        }
    }
    const std::pair<int, int> entries[] = {{0, 205},   {1, 217},   {28, 1026},
                                           {30, 1152}, {39, 1933}, {40, 2048},
                                           {41, 2169}, {52, 4086}, {80, 20480}};
    for (const auto &[index, value] : entries) EXPECT_EQ(CONVERTDB2DCTABLE[index], value);
}

}  // namespace
