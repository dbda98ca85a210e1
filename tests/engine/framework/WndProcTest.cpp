// The window procedure: sizes go to the display, destruction ends the loop.
#include <gtest/gtest.h>

#include "engine/framework/GameCore.h"
#include "engine/graphics/Graphics.h"

namespace {

TEST(WndProc, DestroyPostsQuitAndMinimiseIsIgnored)
{
    // A zero client size (minimised) must not reach the swap chain, which
    // does not exist here.
    EXPECT_EQ(GameCore::WndProc(0, WM_SIZE, SIZE_MINIMIZED, 0), 0);
    EXPECT_EQ(Graphics::DisplayWidth, 1920u);
    EXPECT_EQ(GameCore::WndProc(0, WM_SIZE, SIZE_RESTORED, static_cast<LPARAM>((1080 << 16) | 1920)), 0);

    EXPECT_EQ(GameCore::WndProc(0, WM_DESTROY, 0, 0), 0);
    MSG msg = {};
    ASSERT_TRUE(PeekMessageW(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 0u);
}

} // namespace
