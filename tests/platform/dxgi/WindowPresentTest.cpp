// Presents through the Vulkan swap chain on a real X window (Xvfb) and reads
// the window back with XGetImage: what the window shows must be the back
// buffer, converted to 8 bits per channel by an independent reference.
//
// The reads go over the X connection that the window's Vulkan surface uses,
// so the server has handled every image the present sent before it answers.
#include "PresentingDevice.h"

#include "d3d12/Validation.h"
#include "dxgi/VBlankClock.h"
#include "win32/WindowHost.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

constexpr UINT kBufferCount = 3;
constexpr UINT kWidth = 96;
constexpr UINT kHeight = 60;

using Rgb = std::array<uint8_t, 3>;

// A known pattern per format: the texel stored and the colour it must show as.
struct Pattern {
    DXGI_FORMAT format;
    uint32_t (*texel)(uint32_t x, uint32_t y, uint32_t frame);
    Rgb (*shown)(uint32_t texel);
};

uint32_t TenBitTexel(uint32_t x, uint32_t y, uint32_t frame)
{
    uint32_t r = (x * 29 + y * 7 + frame * 101) % 1024;
    uint32_t g = (x * 3 + y * 41 + 100 + frame * 13) % 1024;
    uint32_t b = (x * y * 5 + 300 + frame * 57) % 1024;
    return r | g << 10 | b << 20 | 3u << 30;
}

uint8_t TenTo8(uint32_t v)
{
    // Nearest 8-bit level; v * 255 / 1023 never lies halfway between two.
    return uint8_t((v * 255 * 2 + 1023) / (2 * 1023));
}

Rgb TenBitShown(uint32_t t)
{
    return {TenTo8(t & 0x3FF), TenTo8((t >> 10) & 0x3FF), TenTo8((t >> 20) & 0x3FF)};
}

uint32_t EightBitTexel(uint32_t x, uint32_t y, uint32_t frame)
{
    uint32_t r = (x * 13 + y * 3 + frame * 40) & 0xFF;
    uint32_t g = (x * 5 + y * 17 + frame * 7) & 0xFF;
    uint32_t b = (x * y + frame * 91) & 0xFF;
    return r | g << 8 | b << 16 | 0xFFu << 24;
}

Rgb EightBitShown(uint32_t t)
{
    return {uint8_t(t), uint8_t(t >> 8), uint8_t(t >> 16)};
}

const Pattern kTenBit{DXGI_FORMAT_R10G10B10A2_UNORM, TenBitTexel, TenBitShown};
const Pattern kEightBit{DXGI_FORMAT_R8G8B8A8_UNORM, EightBitTexel, EightBitShown};
const Rgb kBlack{0, 0, 0};

class WindowPresentTest : public ::testing::Test, protected PresentingDevice {
protected:
    void SetUp() override
    {
        if (!platform::HasDisplay())
            GTEST_SKIP() << "no X display";
        unsetenv("CORVADEL_FAST_PRESENT");
        unsetenv("CORVADEL_CAPTURE_DIR");
        ASSERT_NO_FATAL_FAILURE(CreatePresentingDevice());

        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = TestWindowProc;
        wc.lpszClassName = L"WindowPresentTest";
        RegisterClassExW(&wc);
        // Away from the corner where other tests put their windows.
        hwnd = CreateWindowExW(0, L"WindowPresentTest", L"present test", WS_OVERLAPPEDWINDOW, 400, 300, kWidth,
                               kHeight, 0, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd, 0);
        ShowWindow(hwnd, SW_SHOWNORMAL);
        platform::WindowSurface surface;
        ASSERT_TRUE(platform::GetWindowSurface(hwnd, &surface));
        ASSERT_NE(surface.sdlWindow, nullptr);
        sdl = surface.sdlWindow;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(sdl, &info));
        ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
        display = info.info.x11.display;
        xwindow = info.info.x11.window;
    }

    void TearDown() override
    {
        Idle();
        chain.Reset();
        if (hwnd)
            DestroyWindow(hwnd);
        EXPECT_EQ(platform::VulkanValidationMessageCount(), 0u);
    }

    void MakeChain(DXGI_FORMAT format, DXGI_SCALING scaling = DXGI_SCALING_NONE)
    {
        DXGI_SWAP_CHAIN_DESC1 desc{kWidth, kHeight, format, FALSE, {1, 0}, DXGI_USAGE_RENDER_TARGET_OUTPUT,
                                   kBufferCount, scaling, DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL,
                                   DXGI_ALPHA_MODE_UNSPECIFIED, 0};
        ComPtr<IDXGISwapChain1> chain1;
        ASSERT_OK(factory->CreateSwapChainForHwnd(queue.Get(), hwnd, &desc, nullptr, nullptr, &chain1));
        ASSERT_OK(chain1.As(&chain));
    }

    // Uploads texel(x, y) into the current back buffer (32-bit formats).
    void Fill(const std::function<uint32_t(uint32_t, uint32_t)>& texel)
    {
        ComPtr<ID3D12Resource> back;
        ASSERT_OK(chain->GetBuffer(chain->GetCurrentBackBufferIndex(), IID_PPV_ARGS(&back)));
        D3D12_RESOURCE_DESC desc = back->GetDesc();
        D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint;
        UINT64 total = 0;
        device->GetCopyableFootprints(&desc, 0, 1, 0, &footprint, nullptr, nullptr, &total);
        D3D12_HEAP_PROPERTIES heap{D3D12_HEAP_TYPE_UPLOAD, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                   D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
        D3D12_RESOURCE_DESC bd{D3D12_RESOURCE_DIMENSION_BUFFER, 0, total, 1, 1, 1, DXGI_FORMAT_UNKNOWN, {1, 0},
                               D3D12_TEXTURE_LAYOUT_ROW_MAJOR, D3D12_RESOURCE_FLAG_NONE};
        ComPtr<ID3D12Resource> upload;
        ASSERT_OK(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &bd,
                                                  D3D12_RESOURCE_STATE_GENERIC_READ, nullptr,
                                                  IID_PPV_ARGS(&upload)));
        uint8_t* mapped = nullptr;
        ASSERT_OK(upload->Map(0, nullptr, reinterpret_cast<void**>(&mapped)));
        for (uint32_t y = 0; y < desc.Height; ++y)
            for (uint32_t x = 0; x < desc.Width; ++x) {
                uint32_t value = texel(x, y);
                std::memcpy(mapped + y * footprint.Footprint.RowPitch + x * 4, &value, 4);
            }
        upload->Unmap(0, nullptr);

        ASSERT_NO_FATAL_FAILURE(
            SubmitOnBackBuffer(back.Get(), D3D12_RESOURCE_STATE_COPY_DEST, [&](ID3D12GraphicsCommandList* list) {
                D3D12_TEXTURE_COPY_LOCATION dst{back.Get(), D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX, {}};
                D3D12_TEXTURE_COPY_LOCATION src{upload.Get(), D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT, {}};
                src.PlacedFootprint = footprint;
                list->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
            }));
        // The upload buffer must outlive the copy.
        Idle();
    }

    // The window's pixels as the X server holds them.
    std::vector<Rgb> ReadWindow(uint32_t width, uint32_t height)
    {
        std::vector<Rgb> pixels;
        XImage* image = XGetImage(display, xwindow, 0, 0, width, height, AllPlanes, ZPixmap);
        if (!image)
            return pixels;
        auto channel = [](unsigned long pixel, unsigned long mask) {
            int shift = 0;
            while (mask && !(mask & 1)) {
                mask >>= 1;
                ++shift;
            }
            return uint8_t(((pixel >> shift) & mask) * 255 / (mask ? mask : 1));
        };
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                unsigned long p = XGetPixel(image, int(x), int(y));
                pixels.push_back(
                    {channel(p, image->red_mask), channel(p, image->green_mask), channel(p, image->blue_mask)});
            }
        XDestroyImage(image);
        return pixels;
    }

    // Compares the window with expected(x, y) and reports the first mismatch.
    void ExpectWindow(uint32_t width, uint32_t height, const std::function<Rgb(uint32_t, uint32_t)>& expected)
    {
        std::vector<Rgb> pixels = ReadWindow(width, height);
        ASSERT_EQ(pixels.size(), size_t(width) * height) << "XGetImage failed";
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const Rgb& got = pixels[y * width + x];
                const Rgb want = expected(x, y);
                ASSERT_EQ(got, want) << "pixel " << x << "," << y << ": got " << int(got[0]) << " " << int(got[1])
                                     << " " << int(got[2]) << ", want " << int(want[0]) << " " << int(want[1])
                                     << " " << int(want[2]);
            }
    }

    // Fills the back buffer with a pattern's frame and presents it.
    void PresentPattern(const Pattern& pattern, uint32_t frame, UINT syncInterval = 0)
    {
        Fill([&](uint32_t x, uint32_t y) { return pattern.texel(x, y, frame); });
        ASSERT_OK(chain->Present(syncInterval, 0));
    }

    // The region of a pattern's frame of size w x h at the top left, black
    // elsewhere.
    static std::function<Rgb(uint32_t, uint32_t)> Shows(const Pattern& pattern, uint32_t frame, uint32_t w,
                                                        uint32_t h)
    {
        return [&pattern, frame, w, h](uint32_t x, uint32_t y) {
            return x < w && y < h ? pattern.shown(pattern.texel(x, y, frame)) : kBlack;
        };
    }

    HWND hwnd = 0;
    SDL_Window* sdl = nullptr;
    Display* display = nullptr;
    Window xwindow = 0;
    ComPtr<IDXGISwapChain3> chain;
};

// Every present shows its own back buffer at once, whatever the format and
// the sync interval; each paced present waits for one blank.
TEST_F(WindowPresentTest, WindowShowsEachPresentedBackBuffer)
{
    const struct {
        const Pattern* pattern;
        UINT syncInterval;
    } cases[] = {{&kTenBit, 1}, {&kTenBit, 2}, {&kEightBit, 1}, {&kEightBit, 2}};
    MakeChain(kTenBit.format);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.pattern->format << ", interval " << c.syncInterval);
        Idle();
        ASSERT_OK(chain->ResizeBuffers(kBufferCount, kWidth, kHeight, c.pattern->format, 0));
        for (uint32_t frame = 0; frame < 4; ++frame) {
            const uint64_t paced = platform::dxgi::VBlankClock::Shared().PacedFlipCount();
            PresentPattern(*c.pattern, frame, c.syncInterval);
            EXPECT_EQ(platform::dxgi::VBlankClock::Shared().PacedFlipCount(), paced + 1);
            ExpectWindow(kWidth, kHeight, Shows(*c.pattern, frame, kWidth, kHeight));
        }
    }
}

// While the window is minimised its client area is empty: presents succeed
// and show nothing, and the window keeps the last frame until it is restored.
TEST_F(WindowPresentTest, MinimisedWindowKeepsItsLastFrame)
{
    MakeChain(kTenBit.format);
    PresentPattern(kTenBit, 0, 1);
    ShowWindow(hwnd, SW_MINIMIZE);
    platform::WindowSurface surface;
    ASSERT_TRUE(platform::GetWindowSurface(hwnd, &surface));
    ASSERT_EQ(surface.clientWidth, 0u);
    for (uint32_t frame = 1; frame < 4; ++frame)
        PresentPattern(kTenBit, frame, 1);
    // The X window stays mapped without a window manager: it can be read.
    ExpectWindow(kWidth, kHeight, Shows(kTenBit, 0, kWidth, kHeight));
    ShowWindow(hwnd, SW_RESTORE);
    PresentPattern(kTenBit, 4, 1);
    ExpectWindow(kWidth, kHeight, Shows(kTenBit, 4, kWidth, kHeight));
}

// The Vulkan swap chain follows the window: after a resize the next present
// shows the back buffer one to one at the top left, clipped or on black,
// before and after the back buffers follow.
TEST_F(WindowPresentTest, ResizedWindowShowsTheBackBufferAtItsTopLeft)
{
    MakeChain(kEightBit.format);
    PresentPattern(kEightBit, 0);
    const struct {
        int width, height;
        bool resizeBuffers;
    } steps[] = {{130, 90, false}, {130, 90, true}, {50, 30, false}, {70, 100, false}, {70, 100, true},
                 {kWidth, kHeight, true}};
    uint32_t frame = 1;
    UINT bufferWidth = kWidth, bufferHeight = kHeight;
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << step.width << "x" << step.height << (step.resizeBuffers ? " buffers" : ""));
        SDL_SetWindowSize(sdl, step.width, step.height);
        XSync(display, False);
        if (step.resizeBuffers) {
            Idle();
            bufferWidth = UINT(step.width);
            bufferHeight = UINT(step.height);
            ASSERT_OK(chain->ResizeBuffers(kBufferCount, bufferWidth, bufferHeight, DXGI_FORMAT_UNKNOWN, 0));
        }
        PresentPattern(kEightBit, frame);
        ExpectWindow(UINT(step.width), UINT(step.height), Shows(kEightBit, frame, bufferWidth, bufferHeight));
        ++frame;
    }
}

// A stretched swap chain covers the whole window whatever its size.
TEST_F(WindowPresentTest, StretchedBackBufferFillsTheWindow)
{
    MakeChain(kEightBit.format, DXGI_SCALING_STRETCH);
    SDL_SetWindowSize(sdl, 150, 110);
    XSync(display, False);
    const uint32_t colour = 0xFF1080F0u;
    Fill([&](uint32_t, uint32_t) { return colour; });
    ASSERT_OK(chain->Present(0, 0));
    ExpectWindow(150, 110, [&](uint32_t, uint32_t) { return EightBitShown(colour); });
}

} // namespace
