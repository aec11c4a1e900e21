#include <gtest/gtest.h>
TEST(Db, Placeholder) {}
