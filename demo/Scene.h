// Everything the demo draws and looks through: thirteen numbered model lists
// filled from the demo's OBJ files, the scene camera with its sky texture,
// the light manager, the flight camera that moves the camera, and the bounds
// of the scene (those of list 0, the pyramids). The render paths pick lists
// by number.
#pragma once

#include <DirectXMath.h>

#include <memory>
#include <vector>

#include "demo/AssimpModel.h"
#include "engine/resources/Camera.h"

class FlightCamera;
class LightManager;
class ModelCache;

class Scene {
public:
    static constexpr int kListCount = 13;

    // Lists by content; the others stay empty.
    static constexpr int kPyramidList = 0;
    static constexpr int kTorusRowList = 2;
    static constexpr int kMinionList = 4;
    static constexpr int kMonitorList = 7;
    static constexpr int kTorusList = 8;
    static constexpr int kScene3List = 10;
    static constexpr int kScene1List = 11;
    static constexpr int kFinaleList = 12;

    // Becomes the active scene.
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Loads every list from the working directory's "Models/2026/", computes
    // the bounds, creates the lights and places the camera. Each file is read,
    // imported and optimised once; every copy uploads its own GPU buffers.
    void Build(int unused = 0);
    // Loads one file with the given placement type into list 8.
    void AppendModel(const char* fileName, int placementType);
    void UpdateCamera(float deltaT);

    std::vector<AssimpModel>& GetList(int index) { return m_Lists[index]; }
    const std::vector<AssimpModel>& GetList(int index) const { return m_Lists[index]; }
    PerspectiveCamera& GetCamera() { return m_Camera; }
    const PerspectiveCamera& GetCamera() const { return m_Camera; }
    LightManager& GetLightManager() { return *m_LightManager; }
    DirectX::XMVECTOR GetBoundsMin() const { return DirectX::XMLoadFloat4(&m_BoundsMin); }
    DirectX::XMVECTOR GetBoundsMax() const { return DirectX::XMLoadFloat4(&m_BoundsMax); }
    // Length of the bounds' diagonal: the scene size the shaders read.
    float GetSceneLength() const;

    // The bounds of list 0; when that list gives no finite box of some size,
    // those of every other loaded model, else a fixed box (see Scene.cpp).
    static void ComputeBounds(const std::vector<AssimpModel> (&lists)[kListCount], DirectX::XMFLOAT4& boundsMin,
                              DirectX::XMFLOAT4& boundsMax);
    // The box used when no model gives one.
    static const DirectX::XMFLOAT4 kFallbackBoundsMin;
    static const DirectX::XMFLOAT4 kFallbackBoundsMax;

private:
    void LoadInto(int list, const char* fileName, bool placed, ModelCache& cache);

    std::vector<AssimpModel> m_Lists[kListCount];
    PerspectiveCamera m_Camera;
    std::unique_ptr<LightManager> m_LightManager;
    std::unique_ptr<FlightCamera> m_FlightCamera;
    DirectX::XMFLOAT4 m_BoundsMin;
    DirectX::XMFLOAT4 m_BoundsMax;
};

// The one scene the demo builds; null before it exists.
extern Scene* ActiveScene;
