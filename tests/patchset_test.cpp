#include <gtest/gtest.h>

#include "patcher/ips.h"
TEST(Patchset, Placeholder) {}
