#include "Geometry.h"

#include <gtest/gtest.h>

using namespace sayloft;

TEST(GeometryTest, RectanglesAreStandardised)
{
    const ScreenRect r(10, 10, -4, 6);
    EXPECT_EQ(r, ScreenRect(6, 10, 4, 6));
    EXPECT_EQ(ScreenRect(0, 0, -2, -3), ScreenRect(-2, -3, 2, 3));
}

TEST(GeometryTest, ContainsIsHalfOpen)
{
    const ScreenRect r(0, 0, 10, 10);
    struct Case
    {
        ScreenPoint p;
        bool inside;
    };
    const Case cases[] = { { { 0, 0 }, true }, { { 5, 5 }, true }, { { 10, 5 }, false }, { { 5, 10 }, false },
        { { -0.1, 5 }, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.p.x << "," << c.p.y);
        EXPECT_EQ(r.contains(c.p), c.inside);
    }
    EXPECT_FALSE(ScreenRect(0, 0, 0, 10).contains({ 0, 0 }));
}

TEST(GeometryTest, DistancesAndOverlaps)
{
    const ScreenRect r(10, 20, 10, 10);
    EXPECT_EQ(r.horizontalDistance({ 4, 999 }), 6);
    EXPECT_EQ(r.horizontalDistance({ 25, 0 }), 5);
    EXPECT_EQ(r.horizontalDistance({ 15, -50 }), 0);
    EXPECT_EQ(r.verticalDistance({ 0, 10 }), 10);
    EXPECT_EQ(r.verticalDistance({ 0, 35 }), 5);
    const ScreenRect touching(20, 20, 5, 10);
    EXPECT_EQ(r.horizontalOverlap(touching), 0);
    EXPECT_EQ(r.verticalOverlap(touching), 10);
    EXPECT_EQ(r.intersectionOverUnion(touching), 0);
    EXPECT_EQ(r.intersectionOverUnion(r), 1);
    EXPECT_DOUBLE_EQ(r.intersectionOverUnion(ScreenRect(15, 20, 10, 10)), 50.0 / 150.0);
    EXPECT_EQ(ScreenRect().intersectionOverUnion(ScreenRect()), 0);
    EXPECT_EQ(r.united(ScreenRect(0, 0, 1, 1)), ScreenRect(0, 0, 20, 30));
    EXPECT_EQ(r.intersected(ScreenRect(15, 0, 100, 25)), ScreenRect(15, 20, 5, 5));
    EXPECT_EQ(r.intersected(touching), ScreenRect(20, 20, 0, 0));
    EXPECT_EQ(r.intersected(ScreenRect(50, 60, 5, 5)), ScreenRect(50, 60, 0, 0));
}

TEST(GeometryTest, Mapper)
{
    EXPECT_EQ(GeometryMapper::screenPoint(ScreenPoint { 100, 900 }, 900), (ScreenPoint { 100, 0 }));
    EXPECT_EQ(GeometryMapper::screenRect(ScreenRect(0, 0, 50, 20), 900), ScreenRect(0, 880, 50, 20));
    const ScreenRect area(100, 200, 400, 300);
    EXPECT_EQ(GeometryMapper::screenRect(ScreenRect(0, 0, 1, 1), area), area);
    const auto strip = GeometryMapper::screenRect(ScreenRect(0, 0.9, 0.5, 0.1), area);
    EXPECT_DOUBLE_EQ(strip.minX(), 100);
    EXPECT_NEAR(strip.minY(), 200, 1e-9);
    EXPECT_DOUBLE_EQ(strip.width(), 200);
    EXPECT_NEAR(strip.height(), 30, 1e-9);
}
