// A model that remembers its file name and loads either the program's own
// mesh files (".qmx", any case) or anything the Assimp library imports,
// followed by the mesh optimiser.
#pragma once

#include <cstdint>
#include <string>

#include "demo/Model.h"

class AssimpModel : public Model {
public:
    // The fixed layouts the import writes.
    static constexpr uint32_t kVertexStride = 56;
    static constexpr uint32_t kVertexStrideDepth = 12;
    static constexpr uint32_t kAttributeMask = 0x1f;
    static constexpr uint32_t kAttributeMaskDepth = 0x1;

    AssimpModel() = default;
    AssimpModel(AssimpModel&& other) noexcept = default;
    AssimpModel& operator=(AssimpModel&& other) noexcept = default;

    bool Load(const char* fileName) override;
    virtual std::string GetFileName() const { return m_FileName; }
    virtual void SetupPlacement(int type);

    // Load without the GPU step: read or import, validate, optimise.
    bool LoadCpuData(const char* fileName);
    bool ImportScene(const char* fileName);
    // Model::CopyCpuDataFrom, and the source's file name.
    void CopyCpuDataFrom(const AssimpModel& source);

    static bool HasMeshFileExtension(const char* fileName);

private:
    std::string m_FileName;
};
