// GoogleTest defines its HRESULT checks only on Windows. These are the same
// two, naming the failing call and the code it returned.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ios>

#ifndef ASSERT_HRESULT_SUCCEEDED
#define CORVADEL_HRESULT_CHECK(kind, expr)                                                                  \
    do {                                                                                                    \
        HRESULT hr_ = (expr);                                                                               \
        kind##_TRUE(SUCCEEDED(hr_)) << #expr << " returned 0x" << std::hex << static_cast<uint32_t>(hr_); \
    } while (0)
#define ASSERT_HRESULT_SUCCEEDED(expr) CORVADEL_HRESULT_CHECK(ASSERT, expr)
#define EXPECT_HRESULT_SUCCEEDED(expr) CORVADEL_HRESULT_CHECK(EXPECT, expr)
#endif
