/*
 * Checks that tRemoteObjects lets each listed name be taken once per listing, refuses names it
 * lacks or has used up, and keeps the untaken names in listing order.
 */
#include "model/remote_objects.h"

#include <gtest/gtest.h>

namespace qb {
namespace {

TEST(RemoteObjectsTest, WhatNoVersionTookIsLeftInTheOrderListed) {
  tRemoteObjects objects({"b/kt3.swf", "b/kt1.swf", "b/kt2.swf", "b/kt1.swf", "b/index.swf"});
  EXPECT_TRUE(objects.Take("b/kt1.swf"));
  EXPECT_TRUE(objects.Take("b/kt2.swf"));
  EXPECT_FALSE(objects.Take("b/kt9.swf"));
  // A name listed twice is taken twice, and no more.
  EXPECT_TRUE(objects.Take("b/kt1.swf"));
  EXPECT_FALSE(objects.Take("b/kt1.swf"));
  // Five names listed minus three takes that succeed leaves two, and the take of an unlisted name
  // removes nothing.
  EXPECT_EQ(objects.LeftCount(), 2u);
  EXPECT_EQ(objects.Left(), (std::vector<std::string>{"b/kt3.swf", "b/index.swf"}));
}

TEST(RemoteObjectsTest, AnEmptyListingLeavesNothing) {
  tRemoteObjects objects;
  EXPECT_FALSE(objects.Take("b/kt1.swf"));
  EXPECT_TRUE(objects.Left().empty());
}

}  // namespace
}  // namespace qb
