// SPDX-License-Identifier: MIT
// Names a parameterised test's cases by their `name` field, so that ctest
// lists each case by what it is rather than by its index.
#pragma once

#include <gtest/gtest.h>

#include <string>

struct CaseName {
  template <typename Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
    return info.param.name;
  }
};
