// DXGI over Vulkan: adapter enumeration on this machine, and a swap chain on
// a D3D12 queue whose presented frames are captured as PNG files.
#include "PresentingDevice.h"

#include <png.h>

#include "d3d12/Validation.h"
#include "dxgi/PresentLog.h"
#include "dxgi/VBlankClock.h"

#include <chrono>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

// A non-fatal check that prints the failing expression's text.
#define EXPECT_OK(expr) EXPECT_TRUE(SUCCEEDED(expr)) << #expr

namespace {

// The back buffers are 10 bits per channel, while the captured PNGs hold 8 bits, which is why the
// comparison goes through TenBitTo8.
constexpr DXGI_FORMAT kSwapFormat = DXGI_FORMAT_R10G10B10A2_UNORM;
// With three buffers the current back-buffer index cycles 0, 1, 2, 0, …
constexpr UINT kBufferCount = 3;

class DxgiTest : public ::testing::Test {
protected:
    // Runs after each test; SwapChainTest's TearDown calls it last, once the chain and window are
    // gone.
    void TearDown() override { EXPECT_EQ(platform::VulkanValidationMessageCount(), 0u); }
};

TEST_F(DxgiTest, EnumeratesVulkanDevicesEndingInNotFound)
{
    ComPtr<IDXGIFactory4> factory;
    ASSERT_OK(CreateDXGIFactory2(0, IID_PPV_ARGS(&factory)));
    UINT count = 0, software = 0;
    // count ends as the number of adapters, because the loop leaves at the first index that
    // returns NOT_FOUND.
    for (;; ++count) {
        ComPtr<IDXGIAdapter1> adapter;
        HRESULT hr = factory->EnumAdapters1(count, &adapter);
        if (hr == DXGI_ERROR_NOT_FOUND)
            break;
        ASSERT_OK(hr);
        DXGI_ADAPTER_DESC1 desc;
        ASSERT_OK(adapter->GetDesc1(&desc));
        EXPECT_NE(desc.Description[0], 0);
        if (desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) {
            ++software;
            // Software adapters report no dedicated memory, and hardware adapters must report
            // some.
            EXPECT_EQ(desc.DedicatedVideoMemory, 0u);
        } else {
            EXPECT_GT(desc.DedicatedVideoMemory, 0u);
        }
        // With a null output pointer, D3D12CreateDevice only tests whether a device could be
        // created, and it counts as success.
        EXPECT_TRUE(SUCCEEDED(D3D12CreateDevice(adapter.Get(), D3D_FEATURE_LEVEL_11_0, __uuidof(ID3D12Device),
                                                nullptr)));
    }
    // This machine has lavapipe only: one software adapter.
    EXPECT_GE(count, 1u);
    EXPECT_GE(software, 1u);
    ComPtr<IDXGIAdapter1> past;
    // An index well past the end must also give NOT_FOUND, not only the first index after the last
    // adapter.
    EXPECT_EQ(factory->EnumAdapters1(count + 5, &past), DXGI_ERROR_NOT_FOUND);
}

TEST_F(DxgiTest, WarpAdapterIsTheCpuDeviceAndMakesADevice)
{
    ComPtr<IDXGIFactory4> factory;
    ASSERT_OK(CreateDXGIFactory2(0, IID_PPV_ARGS(&factory)));
    ComPtr<IDXGIAdapter> warp;
    ASSERT_OK(factory->EnumWarpAdapter(IID_PPV_ARGS(&warp)));
    ComPtr<IDXGIAdapter1> warp1;
    ASSERT_OK(warp.As(&warp1));
    DXGI_ADAPTER_DESC1 desc;
    ASSERT_OK(warp1->GetDesc1(&desc));
    EXPECT_TRUE(desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE);

    ComPtr<IDXGIAdapter> byLuid;
    // The WARP adapter's LUID must find an adapter again through the factory.
    ASSERT_OK(factory->EnumAdapterByLuid(desc.AdapterLuid, IID_PPV_ARGS(&byLuid)));
    ComPtr<ID3D12Device> device;
    ASSERT_OK(D3D12CreateDevice(warp.Get(), D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&device)));
    LUID luid = device->GetAdapterLuid();
    // A device made on the WARP adapter reports that same LUID.
    EXPECT_EQ(luid.LowPart, desc.AdapterLuid.LowPart);
    EXPECT_EQ(luid.HighPart, desc.AdapterLuid.HighPart);
    ComPtr<IDXGIFactory4> parent;
    EXPECT_OK(warp->GetParent(IID_PPV_ARGS(&parent)));
}

HWND MakeWindow(int width, int height)
{
    // The function-local static registers the window class once per process; the atom is kept only
    // to run that registration.
    static ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = TestWindowProc;
        wc.lpszClassName = L"DxgiTestWindow";
        return RegisterClassExW(&wc);
    }();
    (void)atom;
    return CreateWindowExW(0, L"DxgiTestWindow", L"DXGI test", WS_OVERLAPPEDWINDOW, 0, 0, width, height, 0, nullptr,
                           nullptr, nullptr);
}

// Reads a PNG as packed 8-bit RGB, 3 bytes per pixel. It returns an empty vector if the file
// cannot be opened or decoded. When opening fails, width and height are left untouched, so callers
// preset them to 0.
std::vector<uint8_t> ReadPng(const std::string& path, uint32_t* width, uint32_t* height)
{
    std::vector<uint8_t> pixels;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return pixels;
    image.format = PNG_FORMAT_RGB;
    // PNG_IMAGE_SIZE is computed after the format is set to RGB, so the buffer holds width *
    // height * 3 bytes; a row stride of 0 means rows are packed.
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        pixels.clear();
    *width = image.width;
    *height = image.height;
    return pixels;
}

uint8_t TenBitTo8(float c)
{
    long ten = std::lround(c * 1023.0f);
    return uint8_t(std::lround(ten * 255.0 / 1023.0));
}

// A device, its direct queue and a swap chain on a 64x40 window.
class SwapChainTest : public DxgiTest, protected PresentingDevice {
protected:
    void SetUp() override
    {
        // The directory name carries the pid and the test name, so concurrent or successive tests
        // never share captures.
        captureDir = std::filesystem::temp_directory_path() /
                     ("corvadel-dxgi-" + std::to_string(::getpid()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(captureDir);
        // The capture settings are set before the swap chain is created, because a chain reads
        // them when it is made. "2,3" asks for only the second and third presents to be saved.
        setenv("CORVADEL_CAPTURE_DIR", captureDir.c_str(), 1);
        setenv("CORVADEL_CAPTURE_FRAMES", "2,3", 1);

        // CreatePresentingDevice uses ASSERT inside a helper, so a fatal failure there only
        // returns from the helper; this wrapper ends SetUp too.
        ASSERT_NO_FATAL_FAILURE(CreatePresentingDevice());
        D3D12_DESCRIPTOR_HEAP_DESC hd{D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1, D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 1};
        ASSERT_OK(device->CreateDescriptorHeap(&hd, IID_PPV_ARGS(&rtvHeap)));

        hwnd = MakeWindow(64, 40);
        ASSERT_NE(hwnd, 0);
        DXGI_SWAP_CHAIN_DESC1 desc{64, 40, kSwapFormat, FALSE, {1, 0}, DXGI_USAGE_RENDER_TARGET_OUTPUT,
                                   kBufferCount, DXGI_SCALING_NONE, DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL,
                                   DXGI_ALPHA_MODE_UNSPECIFIED, DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH};
        ComPtr<IDXGISwapChain1> chain1;
        // A D3D12 swap chain is created on the command queue, not on the device.
        ASSERT_OK(factory->CreateSwapChainForHwnd(queue.Get(), hwnd, &desc, nullptr, nullptr, &chain1));
        // IDXGISwapChain3 gives GetCurrentBackBufferIndex and SetColorSpace1, which the tests use.
        ASSERT_OK(chain1.As(&chain));
    }

    // The order matters. Idle waits for submitted work before the chain drops its buffers, and the
    // chain goes before its window. The settings are cleared so later tests do not inherit them,
    // and the validation count is checked last.
    void TearDown() override
    {
        Idle();
        chain.Reset();
        if (hwnd)
            DestroyWindow(hwnd);
        unsetenv("CORVADEL_CAPTURE_DIR");
        unsetenv("CORVADEL_CAPTURE_FRAMES");
        std::filesystem::remove_all(captureDir);
        DxgiTest::TearDown();
    }

    // A new window and swap chain, which read the knobs again.
    void RemakeChain()
    {
        // The chain is released and the GPU idled before the window is destroyed, as in TearDown.
        // The new chain has no mode-switch flag.
        Idle();
        chain.Reset();
        DestroyWindow(hwnd);
        hwnd = MakeWindow(64, 40);
        DXGI_SWAP_CHAIN_DESC1 desc{64, 40, kSwapFormat, FALSE, {1, 0}, DXGI_USAGE_RENDER_TARGET_OUTPUT,
                                   kBufferCount, DXGI_SCALING_NONE, DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL,
                                   DXGI_ALPHA_MODE_UNSPECIFIED, 0};
        ComPtr<IDXGISwapChain1> chain1;
        ASSERT_OK(factory->CreateSwapChainForHwnd(queue.Get(), hwnd, &desc, nullptr, nullptr, &chain1));
        ASSERT_OK(chain1.As(&chain));
    }

    // Clears the current back buffer and presents it.
    void ClearAndPresent(const float color[4], UINT syncInterval = 0)
    {
        ComPtr<ID3D12Resource> back;
        ASSERT_OK(chain->GetBuffer(chain->GetCurrentBackBufferIndex(), IID_PPV_ARGS(&back)));
        D3D12_CPU_DESCRIPTOR_HANDLE rtv = rtvHeap->GetCPUDescriptorHandleForHeapStart();
        // The single descriptor slot is rewritten with a view of whichever buffer is current
        // before each clear.
        device->CreateRenderTargetView(back.Get(), nullptr, rtv);
        ASSERT_NO_FATAL_FAILURE(
            SubmitOnBackBuffer(back.Get(), D3D12_RESOURCE_STATE_RENDER_TARGET, [&](ID3D12GraphicsCommandList* list) {
                list->ClearRenderTargetView(rtv, color, 0, nullptr);
            }));
        // Present is called after SubmitOnBackBuffer has queued the clear and the barrier back to
        // PRESENT.
        ASSERT_OK(chain->Present(syncInterval, 0));
    }

    std::filesystem::path captureDir;
    ComPtr<ID3D12DescriptorHeap> rtvHeap;
    HWND hwnd = 0;
    ComPtr<IDXGISwapChain3> chain;
};

TEST_F(SwapChainTest, CapturedPresentsHoldTheClearedColours)
{
    const float colors[3][4] = {{1, 0, 0, 1}, {0.2f, 0.6f, 0.9f, 1}, {0.5f, 0.25f, 0.0f, 1}};
    for (UINT i = 0; i < 3; ++i) {
        // Index i % 3 is expected before each present: 0, 1, then 2.
        EXPECT_EQ(chain->GetCurrentBackBufferIndex(), i % kBufferCount);
        ClearAndPresent(colors[i]);
    }
    // The first present is not in the capture list "2,3", so no file may exist for it.
    EXPECT_FALSE(std::filesystem::exists(captureDir / "frame-00001.png"));
    for (UINT frame : {2u, 3u}) {
        char name[32];
        std::snprintf(name, sizeof(name), "frame-%05u.png", frame);
        uint32_t width = 0, height = 0;
        std::vector<uint8_t> rgb = ReadPng((captureDir / name).string(), &width, &height);
        ASSERT_EQ(width, 64u) << name;
        ASSERT_EQ(height, 40u);
        // Presents are numbered from 1, so frame 2 is colors[1]. That colour must read back as 51,
        // 153, 230.
        const float* c = colors[frame - 1];
        for (size_t p = 0; p < size_t(width) * height; ++p) {
            ASSERT_EQ(rgb[p * 3 + 0], TenBitTo8(c[0])) << name << " pixel " << p;
            ASSERT_EQ(rgb[p * 3 + 1], TenBitTo8(c[1])) << name << " pixel " << p;
            ASSERT_EQ(rgb[p * 3 + 2], TenBitTo8(c[2])) << name << " pixel " << p;
        }
    }
}

TEST_F(SwapChainTest, ResizeNeedsEveryBufferReleased)
{
    ComPtr<ID3D12Resource> held;
    ASSERT_OK(chain->GetBuffer(1, IID_PPV_ARGS(&held)));
    // While any buffer is still referenced, ResizeBuffers must refuse with INVALID_CALL.
    EXPECT_EQ(chain->ResizeBuffers(kBufferCount, 100, 30, kSwapFormat, 0), DXGI_ERROR_INVALID_CALL);
    held.Reset();
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    ClearAndPresent(grey);
    // One present after the refused resize moves the current index from 0 to 1.
    EXPECT_EQ(chain->GetCurrentBackBufferIndex(), 1u);
    ASSERT_OK(chain->ResizeBuffers(kBufferCount, 100, 30, kSwapFormat, 0));
    // A resize restarts the back-buffer rotation at 0.
    EXPECT_EQ(chain->GetCurrentBackBufferIndex(), 0u);
    DXGI_SWAP_CHAIN_DESC1 desc;
    ASSERT_OK(chain->GetDesc1(&desc));
    EXPECT_EQ(desc.Width, 100u);
    EXPECT_EQ(desc.Height, 30u);
    for (UINT i = 0; i < kBufferCount; ++i) {
        ComPtr<ID3D12Resource> buffer;
        ASSERT_OK(chain->GetBuffer(i, IID_PPV_ARGS(&buffer)));
        D3D12_RESOURCE_DESC rd = buffer->GetDesc();
        EXPECT_EQ(rd.Width, 100u);
        EXPECT_EQ(rd.Height, 30u);
        EXPECT_EQ(rd.Format, kSwapFormat);
    }
    ClearAndPresent(grey);
    // Zero sizes take the window's client size.
    ASSERT_OK(chain->ResizeBuffers(kBufferCount, 0, 0, DXGI_FORMAT_UNKNOWN, 0));
    ASSERT_OK(chain->GetDesc1(&desc));
    EXPECT_EQ(desc.Width, 64u);
    EXPECT_EQ(desc.Height, 40u);
    EXPECT_EQ(desc.Format, kSwapFormat);
}

TEST_F(SwapChainTest, OutputIsSdrAndOnlySdrPresents)
{
    ComPtr<IDXGIOutput> output;
    ASSERT_OK(chain->GetContainingOutput(&output));
    ComPtr<IDXGIOutput6> output6;
    ASSERT_OK(output.As(&output6));
    DXGI_OUTPUT_DESC1 desc;
    ASSERT_OK(output6->GetDesc1(&desc));
    // The output reports only SDR: gamma 2.2, BT.709, full range.
    EXPECT_EQ(desc.ColorSpace, DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709);
    EXPECT_GT(desc.DesktopCoordinates.right, desc.DesktopCoordinates.left);

    UINT support = ~0u;
    // support starts with every bit set, so a call that left it untouched would fail the PRESENT
    // check.
    ASSERT_OK(chain->CheckColorSpaceSupport(DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020, &support));
    EXPECT_FALSE(support & DXGI_SWAP_CHAIN_COLOR_SPACE_SUPPORT_FLAG_PRESENT);
    EXPECT_FALSE(SUCCEEDED(chain->SetColorSpace1(DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020)));
    ASSERT_OK(chain->CheckColorSpaceSupport(DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709, &support));
    EXPECT_TRUE(support & DXGI_SWAP_CHAIN_COLOR_SPACE_SUPPORT_FLAG_PRESENT);
    EXPECT_OK(chain->SetColorSpace1(DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709));

    EXPECT_OK(chain->SetFullscreenState(FALSE, nullptr));
    HRESULT hr = chain->SetFullscreenState(TRUE, nullptr);
    // Entering fullscreen may be refused as not currently available; leaving it must always
    // succeed.
    EXPECT_TRUE(hr == S_OK || hr == DXGI_ERROR_NOT_CURRENTLY_AVAILABLE);
    EXPECT_OK(chain->SetFullscreenState(FALSE, nullptr));
}

TEST_F(SwapChainTest, SyncIntervalWaitsForEmulatedVerticalBlanks)
{
    const float black[4] = {0, 0, 0, 1};
    // Timed from before the first flip, which lands after the start: a late
    // return from any wait only adds, so the bound holds on a loaded machine.
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 4; ++i)
        ClearAndPresent(black, 2);
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Each flip lands two 60 Hz blanks after the previous one: the last
    // three flips come six blanks at least after the first (an interval of 1
    // would need only three).
    EXPECT_GE(elapsed, 3 * 2 / 60.0 - 0.0005);
}

// The knob is read when a swap chain is made; only "1" turns it on. A fast
// chain's presents still count and capture, but none waits for a blank.
TEST_F(SwapChainTest, FastPresentKnobSkipsTheBlankWait)
{
    const struct {
        const char* value;
        bool fast;
    } cases[] = {{nullptr, false}, {"0", false}, {"1", true}};
    const float colors[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        if (c.value)
            setenv("CORVADEL_FAST_PRESENT", c.value, 1);
        else
            unsetenv("CORVADEL_FAST_PRESENT");
        // The directory is emptied for each case, so frame-00003.png is this case's third present
        // and not an earlier case's.
        std::filesystem::remove_all(captureDir);
        std::filesystem::create_directories(captureDir);
        ASSERT_NO_FATAL_FAILURE(RemakeChain());

        // The counter is shared by the whole process, so only the difference across this case's
        // presents is checked.
        const uint64_t pacedBefore = platform::dxgi::VBlankClock::Shared().PacedFlipCount();
        for (const float* color : colors)
            ClearAndPresent(color, 2);
        const uint64_t paced = platform::dxgi::VBlankClock::Shared().PacedFlipCount() - pacedBefore;
        // Each of the three presents with interval 2 is paced unless the setting is "1".
        EXPECT_EQ(paced, c.fast ? 0u : 3u);
        UINT presents = 0;
        ASSERT_OK(chain->GetLastPresentCount(&presents));
        // Counts only this chain's presents, because RemakeChain made a new chain for the case.
        EXPECT_EQ(presents, 3u);
        uint32_t width = 0, height = 0;
        std::vector<uint8_t> rgb = ReadPng((captureDir / "frame-00003.png").string(), &width, &height);
        ASSERT_EQ(rgb.size(), size_t(64) * 40 * 3);
        // The third present is blue (0, 0, 1); TenBitTo8(1) is 1023 * 255 / 1023 = 255, and
        // TenBitTo8(0) is 0.
        EXPECT_EQ(rgb[0], 0);
        EXPECT_EQ(rgb[2], 255);
    }
    unsetenv("CORVADEL_FAST_PRESENT");
}

// The log is truncated when the chain is made and has a whole line per
// present by the time Present returns: its number, a steady time and the
// process's resident memory.
TEST_F(SwapChainTest, PresentLogKnobWritesALinePerPresent)
{
    const std::filesystem::path logPath = captureDir / "presents.txt";
    {
        // A stale line is written first: without truncation, the line count after the first
        // present would be 2, and that line's number 999 would not match.
        std::ofstream stale(logPath);
        stale << "999 1 1\n";
    }
    setenv("CORVADEL_PRESENT_LOG", logPath.c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(RemakeChain());
    // The setting is cleared at once; the remade chain has already read it.
    unsetenv("CORVADEL_PRESENT_LOG");

    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    // The time just before the first present, in steady-clock nanoseconds. Each logged time must
    // be at least this and at least the previous line's time.
    const int64_t before = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
    std::vector<std::string> seen;
    for (int present = 1; present <= 3; ++present) {
        ClearAndPresent(grey);
        std::ifstream log(logPath);
        std::string line;
        seen.clear();
        while (std::getline(log, line))
            seen.push_back(line);
        // The file is reread after every present, so present n must have left exactly n whole
        // lines by the time Present returned.
        ASSERT_EQ(seen.size(), size_t(present)) << "after present " << present;
    }
    std::ifstream status("/proc/self/status");
    const std::string statusText((std::istreambuf_iterator<char>(status)), std::istreambuf_iterator<char>());
    // The test reads its own resident memory the same way the log does, as a reference for the
    // log's figures.
    const int64_t rssNow = platform::dxgi::ResidentKilobytes(statusText);
    ASSERT_GT(rssNow, 0);

    int64_t lastTime = before;
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(seen[i]);
        unsigned long long number = 0;
        long long time = 0, rss = 0;
        // Each line must hold exactly three numbers: present number, time and resident kilobytes.
        ASSERT_EQ(std::sscanf(seen[i].c_str(), "%llu %lld %lld", &number, &time, &rss), 3);
        EXPECT_EQ(number, i + 1);
        EXPECT_GE(time, lastTime);
        lastTime = time;
        // The same process a moment apart: the same order of size.
        EXPECT_GT(rss, rssNow / 2);
        EXPECT_LT(rss, rssNow * 2);
    }
}

TEST(PresentLog, ResidentKilobytesReadsTheVmRssLine)
{
    const struct {
        const char* status;
        int64_t kb;
    } cases[] = {
        {"Name:\tx\nVmHWM:\t  900 kB\nVmRSS:\t  812 kB\nRssAnon:\t 5 kB\n", 812},
        {"Name:\tx\nVmRSS: 7 kB", 7},
        {"Name:\tx\nVmHWM:\t  900 kB\n", -1},
        {"Name:\tx\nVmRSS:\t kB\n", -1},
        {"VmRSS:\t 5 kB\n", -1}, // a key starts a line after the first
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::dxgi::ResidentKilobytes(c.status), c.kb) << c.status;
}

TEST_F(SwapChainTest, RejectsAWindowThatDoesNotExist)
{
    DXGI_SWAP_CHAIN_DESC1 desc{64, 40, kSwapFormat, FALSE, {1, 0}, DXGI_USAGE_RENDER_TARGET_OUTPUT, kBufferCount,
                               DXGI_SCALING_NONE, DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL, DXGI_ALPHA_MODE_UNSPECIFIED, 0};
    ComPtr<IDXGISwapChain1> other;
    // A handle that names no window must be refused.
    EXPECT_EQ(factory->CreateSwapChainForHwnd(queue.Get(), HWND(987654), &desc, nullptr, nullptr, &other),
              DXGI_ERROR_INVALID_CALL);
    // Passing the device instead of a command queue must also be refused, even with a real window.
    EXPECT_EQ(factory->CreateSwapChainForHwnd(device.Get(), hwnd, &desc, nullptr, nullptr, &other),
              DXGI_ERROR_INVALID_CALL);
}

} // namespace
