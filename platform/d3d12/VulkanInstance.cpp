/*
 * Builds one process-wide Vulkan instance the first time GetVulkanInstance is called, and keeps it
 * until the process ends. The validation layer and debug messenger are enabled only when the
 * environment variable asks for them and both the layer and the debug-utils extension are
 * installed. Surface extensions are enabled only for window systems whose display variable is set.
 * Only physical devices reporting API 1.3 or later are kept, ordered by device type. Validation
 * messages and ReportVulkanProblem calls share one atomic counter, and a nonzero count at exit
 * turns into exit status 3.
 */
#include "d3d12/VulkanInstance.h"
#include "d3d12/Validation.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace platform {
namespace {

constexpr const char* kValidationLayer = "VK_LAYER_KHRONOS_validation";
constexpr uint32_t kRequiredApiVersion = VK_API_VERSION_1_3;

// Incremented by the messenger callback and by ReportVulkanProblem, and read at exit and by
// VulkanValidationMessageCount.
std::atomic<uint32_t> g_messageCount{0};

// A process that produced validation messages must not look successful,
// whatever its own checks concluded.
void FailExitOnMessages()
{
    uint32_t count = g_messageCount.load();
    if (count == 0)
        return;
    std::fprintf(stderr, "Vulkan validation: %u message(s); failing the process\n", count);
    std::fflush(stdout);
    std::fflush(stderr);
    // Both streams are flushed first because _exit does not flush stdio buffers; it also skips any
    // remaining atexit handlers and static destructors.
    _exit(3);
}

void CountMessage()
{
    static std::once_flag atExit;
    // The exit handler is registered only once, on the first counted message, so a run that never
    // counts a message never installs it.
    std::call_once(atExit, [] { std::atexit(FailExitOnMessages); });
    g_messageCount.fetch_add(1);
}

VKAPI_ATTR VkBool32 VKAPI_CALL OnDebugMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                              VkDebugUtilsMessageTypeFlagsEXT,
                                              const VkDebugUtilsMessengerCallbackDataEXT* data, void*)
{
    // Only warning and error severities are subscribed below, so any severity under error is
    // labelled a warning.
    const char* level = severity >= VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT ? "error" : "warning";
    std::fprintf(stderr, "Vulkan validation %s: %s\n", level, data && data->pMessage ? data->pMessage : "?");
    CountMessage();
    // VK_FALSE lets the call that triggered the message go on; the failure is deferred to process
    // exit through the counter.
    return VK_FALSE;
}

bool HasInstanceLayer(const char* name)
{
    uint32_t count = 0;
    vkEnumerateInstanceLayerProperties(&count, nullptr);
    std::vector<VkLayerProperties> layers(count);
    vkEnumerateInstanceLayerProperties(&count, layers.data());
    return std::any_of(layers.begin(), layers.end(),
                       [&](const VkLayerProperties& l) { return std::strcmp(l.layerName, name) == 0; });
}

bool HasInstanceExtension(const char* name)
{
    uint32_t count = 0;
    vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> extensions(count);
    vkEnumerateInstanceExtensionProperties(nullptr, &count, extensions.data());
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](const VkExtensionProperties& e) { return std::strcmp(e.extensionName, name) == 0; });
}

// A lower rank sorts first: discrete 0, integrated 1, virtual 2, any other type 3, CPU 4.
int DeviceTypeRank(VkPhysicalDeviceType type)
{
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 0;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 1;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return 4;
    default: return 3;
    }
}

void ListPhysicalDevices(VulkanInstance& vk)
{
    uint32_t count = 0;
    vkEnumeratePhysicalDevices(vk.instance, &count, nullptr);
    std::vector<VkPhysicalDevice> all(count);
    vkEnumeratePhysicalDevices(vk.instance, &count, all.data());
    for (VkPhysicalDevice pd : all) {
        VkPhysicalDeviceProperties props;
        vkGetPhysicalDeviceProperties(pd, &props);
        // A device reporting, for example, API 1.2 is dropped and never becomes an adapter.
        if (props.apiVersion >= kRequiredApiVersion)
            vk.physicalDevices.push_back(pd);
    }
    // stable_sort keeps the enumeration order among devices of equal rank, so two discrete GPUs
    // stay in the order Vulkan returned them. The comparator queries properties again on every
    // comparison.
    std::stable_sort(vk.physicalDevices.begin(), vk.physicalDevices.end(),
                     [](VkPhysicalDevice a, VkPhysicalDevice b) {
                         VkPhysicalDeviceProperties pa, pb;
                         vkGetPhysicalDeviceProperties(a, &pa);
                         vkGetPhysicalDeviceProperties(b, &pb);
                         return DeviceTypeRank(pa.deviceType) < DeviceTypeRank(pb.deviceType);
                     });
}

VulkanInstance CreateInstance()
{
    VulkanInstance vk;
    bool validation = VulkanValidationRequested();
    // A missing layer does not stop instance creation: validation is turned off, and the report
    // counts a message so the process still fails at exit.
    if (validation && !HasInstanceLayer(kValidationLayer)) {
        ReportVulkanProblem("CORVADEL_VK_VALIDATION=1 but VK_LAYER_KHRONOS_validation is not installed");
        validation = false;
    }
    // debugUtils records whether the extension is available, independent of validation; the
    // extension is enabled whenever it exists.
    vk.debugUtils = HasInstanceExtension(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    if (validation && !vk.debugUtils) {
        ReportVulkanProblem("CORVADEL_VK_VALIDATION=1 but VK_EXT_debug_utils is missing");
        validation = false;
    }

    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.pApplicationName = "Corvadel";
    app.pEngineName = "Corvadel D3D12";
    app.apiVersion = kRequiredApiVersion;

    std::vector<const char*> extensions;
    if (vk.debugUtils)
        extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    // Only the window systems that are there: with a window-system surface
    // enabled, Mesa's device-selection layer connects to that system.
    vk.surfaces = HasInstanceExtension("VK_KHR_surface");
    if (vk.surfaces) {
        extensions.push_back("VK_KHR_surface");
        const struct {
            const char* name;
            const char* variable;
        } systems[] = {{"VK_KHR_xlib_surface", "DISPLAY"},
                       {"VK_KHR_xcb_surface", "DISPLAY"},
                       {"VK_KHR_wayland_surface", "WAYLAND_DISPLAY"}};
        for (const auto& system : systems) {
            const char* value = std::getenv(system.variable);
            // An empty or unset variable counts as absent, and DISPLAY serves both the xlib and
            // the xcb surface.
            if (value && *value && HasInstanceExtension(system.name))
                extensions.push_back(system.name);
        }
    }

    VkDebugUtilsMessengerCreateInfoEXT messenger{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
    messenger.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    // Performance hints are left out: they object to the GENERAL layout that
    // images keep by design.
    messenger.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                            VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
    messenger.pfnUserCallback = OnDebugMessage;

    VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    info.pApplicationInfo = &app;
    info.enabledExtensionCount = uint32_t(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    if (validation) {
        info.enabledLayerCount = 1;
        // Points at the namespace-scope constexpr pointer, so the array stays valid for the
        // vkCreateInstance call.
        info.ppEnabledLayerNames = &kValidationLayer;
        // Also catches what instance creation and destruction report.
        info.pNext = &messenger;
    }
    if (vkCreateInstance(&info, nullptr, &vk.instance) != VK_SUCCESS) {
        // The handle is reset so callers see a null instance, and physicalDevices stays empty.
        vk.instance = VK_NULL_HANDLE;
        return vk;
    }
    if (validation) {
        auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(vk.instance, "vkCreateDebugUtilsMessengerEXT"));
        VkDebugUtilsMessengerEXT handle = VK_NULL_HANDLE;
        // A failure here is reported and counted, but the instance is still returned and used.
        if (!create || create(vk.instance, &messenger, nullptr, &handle) != VK_SUCCESS)
            ReportVulkanProblem("could not create the Vulkan debug messenger");
    }
    ListPhysicalDevices(vk);
    return vk;
}

} // namespace

bool VulkanValidationRequested()
{
    const char* value = std::getenv("CORVADEL_VK_VALIDATION");
    // Only the exact string "1" enables validation; values such as "true" or "01" do not.
    return value && std::strcmp(value, "1") == 0;
}

uint32_t VulkanValidationMessageCount()
{
    return g_messageCount.load();
}

void ReportVulkanProblem(const char* message)
{
    std::fprintf(stderr, "Vulkan: %s\n", message);
    CountMessage();
}

const VulkanInstance& GetVulkanInstance()
{
    // Never destroyed: devices may outlive static destruction order.
    static VulkanInstance* instance = new VulkanInstance(CreateInstance());
    return *instance;
}

} // namespace platform
