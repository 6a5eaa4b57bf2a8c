// The view's choice of zoom filter per paint: the delay after zooms and scrolls, the mouse, the
// unscaled case and a layer's own filter.
#include <gtest/gtest.h>

#include "view/zoom_filter.h"

using namespace vx;

TEST(ViewZoomFilter, ChoicePerLayer) {
  struct Case {
    int counter;
    TResampleFilter actual;
    double zx, zy;
    bool unscaled, own;
    TResampleFilter expected;
  };
  const Case cases[] = {
      {0, rfFastLinear, 50, 50, true, false, rfFastLinear},
      {0, rfFastLinear, 100, 100, true, false, rfNone},          // 1:1 needs no filter
      {0, rfFastLinear, 100, 100, false, false, rfFastLinear},   // a layer scaled on its own
      {0, rfFastLinear, 100, 100.5, true, false, rfFastLinear},  // exactly 100 on both axes only
      {2, rfFastLinear, 50, 50, true, false, rfNone},            // still moving
      {0, rfNone, 50, 50, true, false, rfNone},                  // mouse down with the delay on
      {2, rfFastLinear, 50, 50, true, true, rfBicubic},          // the layer's own filter
      {0, rfFastLinear, 100, 100, true, true, rfBicubic},
  };
  for (const Case& c : cases) {
    TVXZoomFilterState s;
    s.ZoomFilter = rfFastLinear;
    s.ActualZoomFilter = c.actual;
    s.StabilityCounter = c.counter;
    TVXLayerFilterInfo layer{c.zx, c.zy, c.unscaled, c.own, rfBicubic};
    EXPECT_EQ(VXChooseZoomFilter(s, layer), c.expected) << c.counter << " " << c.zx << " " << c.unscaled;
  }
}

TEST(ViewZoomFilter, DelayArmsAndRunsDown) {
  struct Case {
    bool delay;
    TResampleFilter filter;
    double oldX, oldY;
    int expected;
  };
  const Case cases[] = {
      {true, rfFastLinear, 50, 50, 4},    {true, rfFastLinear, 100, 250, 4},
      {true, rfFastLinear, 100, 100, 0},  // from 100 % nothing was filtered
      {true, rfNone, 50, 50, 0},          {false, rfFastLinear, 50, 50, 0},
  };
  for (const Case& c : cases) {
    TVXZoomFilterState s;
    s.DelayZoomFilter = c.delay;
    VXSetZoomFilter(s, c.filter);
    VXArmDelayedZoomFilter(s, c.oldX, c.oldY);
    EXPECT_EQ(s.StabilityCounter, c.expected) << c.delay << " " << c.oldX;
  }

  TVXZoomFilterState s;
  s.DelayZoomFilter = true;
  s.DelayZoomTime = 3;
  VXSetZoomFilter(s, rfFastLinear);
  VXArmDelayedZoomFilter(s, 75, 75);
  EXPECT_TRUE(VXZoomFilterTimerNeeded(s));
  EXPECT_FALSE(VXZoomFilterTick(s));
  EXPECT_FALSE(VXZoomFilterTick(s));
  EXPECT_TRUE(VXZoomFilterTick(s));   // reached 0: update once, filtered
  EXPECT_FALSE(VXZoomFilterTick(s));  // stays at 0
  EXPECT_EQ(s.StabilityCounter, 0);
  EXPECT_FALSE(VXZoomFilterTimerNeeded(s));
  VXArmDelayedZoomFilter(s, 75, 75);
  VXResetZoomFilterCounter(s);
  EXPECT_EQ(VXChooseZoomFilter(s, TVXLayerFilterInfo{75, 75, true, false, rfNone}), rfFastLinear);
}

TEST(ViewZoomFilter, MousePressDropsTheFilterUntilRelease) {
  TVXZoomFilterState s;
  VXSetZoomFilter(s, rfFastLinear);
  VXZoomFilterMouseDown(s);  // without the delay nothing changes
  EXPECT_EQ(s.ActualZoomFilter, rfFastLinear);
  EXPECT_FALSE(VXZoomFilterMouseUp(s));

  s.DelayZoomFilter = true;
  VXZoomFilterMouseDown(s);
  EXPECT_EQ(s.ActualZoomFilter, rfNone);
  EXPECT_EQ(VXChooseZoomFilter(s, TVXLayerFilterInfo{50, 50, true, false, rfNone}), rfNone);
  EXPECT_TRUE(VXZoomFilterMouseUp(s));  // restored: the view updates
  EXPECT_EQ(s.ActualZoomFilter, rfFastLinear);
  EXPECT_FALSE(VXZoomFilterMouseUp(s));
}
