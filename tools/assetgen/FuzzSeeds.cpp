/*
 * Writes a fixed set of small seed inputs for fuzzers under one root, in the folders dds, tga,
 * gzip, qmx and settings. DDS seeds cover BC1, BC3 and RGBA8, legacy and DX10 headers and a cube,
 * all through EncodeDds; TGA seeds come from EncodeTga at 32 and 24 bits. Gzip seeds hold one DDS
 * as a gzip file, as a zlib stream, and its first 128 bytes split over two gzip members. Mesh
 * seeds are built by EncodeQmx from generated shapes, and the settings seeds are a default text
 * plus variants of it.
 */
#include "FuzzSeeds.h"

#include "DdsWriter.h"
#include "FileOutput.h"
#include "Shapes.h"
#include "SkyBox.h"
#include "Textures.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>

namespace assetgen {

namespace {

// Red ramps with x, green with y, blue stays 0.5, and alpha is 0 wherever (x + y) % 3 == 0, so
// seeds hold both opaque and transparent texels; in a 3x2 image (0,0) and (2,1) get alpha 0.
Image Gradient(int w, int h) {
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.Set(x, y, {float(x) / w, float(y) / h, 0.5f}, (x + y) % 3 ? 1.0f : 0.0f);
    return img;
}

// One face only, so never a cube; the mip count goes straight to BuildMipChain.
DdsTexture Flat(DdsFormat f, DdsHeader h, int w, int hgt, int mips) {
    DdsTexture t;
    t.format = f;
    t.header = h;
    t.faces.push_back(BuildMipChain(Gradient(w, hgt), ColorSpace::Linear, mips));
    return t;
}

// The program's own mesh files: a 64-byte header, 336-byte mesh records,
// 992-byte material records, then the full vertex block, its 16-bit indices,
// the position-only vertices and their indices. Little-endian throughout.
constexpr uint32_t kQmxStride = 56;
// 56 bytes is fourteen floats (position 3, texture coordinate 2, normal 3, tangent 3, bitangent
// 3); the position-only stride is three floats.
constexpr uint32_t kQmxStrideDepth = 12;
constexpr uint32_t kQmxMeshRecordSize = 336;
constexpr uint32_t kQmxMaterialRecordSize = 992;
constexpr uint32_t kQmxPathSize = 128;
constexpr uint16_t kQmxFloatFormat = 5;
// Each stream gets sixteen 8-byte attribute slots of four 16-bit fields: offset, zero, component
// count, format.
constexpr size_t kQmxAttributeSlots = 16;
constexpr size_t kQmxAttributeSize = 8;
// Offset and component count of position, texture coordinate, normal,
// tangent and bitangent.
constexpr std::pair<uint16_t, uint16_t> kQmxAttributes[] = {{0, 3}, {12, 2}, {20, 3}, {32, 3}, {44, 3}};

// Appends values in host byte order to one growing buffer.
class ByteWriter {
public:
    void U16(uint16_t v) { Raw(&v, sizeof(v)); }
    void U32(uint32_t v) { Raw(&v, sizeof(v)); }
    void F32(float v) { Raw(&v, sizeof(v)); }
    void Vec(Vec3 v) { F32(v.x); F32(v.y); F32(v.z); }
    void Zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
    // Writes at most field - 1 bytes and pads with zeros, so each field ends in at least one zero
    // byte; "models/stone" in a 128-byte field is 12 bytes plus 116 zeros.
    void Text(const std::string& text, size_t field) {
        Raw(text.data(), std::min(text.size(), field - 1));
        Zeros(field - std::min(text.size(), field - 1));
    }
    void Raw(const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + n);
    }
    std::vector<uint8_t> bytes;
};

struct QmxPart {
    Shape shape;
    uint32_t material;
};

struct Box3 {
    // Starts inverted so the first Add sets both corners; a shape with no vertices leaves it
    // inverted.
    Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    void Add(Vec3 p) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
};

void FloatAttribute(ByteWriter& out, uint16_t offset, uint16_t components) {
    out.U16(offset); out.U16(0); out.U16(components); out.U16(kQmxFloatFormat);
}

// Position, texture coordinate, normal, tangent and bitangent in the full
// stream; positions alone in the other, as the import lays them out.
std::vector<uint8_t> EncodeQmx(const std::vector<QmxPart>& parts, const std::vector<std::string>& diffusePaths) {
    ByteWriter vertices, indices, verticesDepth;
    ByteWriter meshes;
    Box3 all;
    for (const QmxPart& part : parts) {
        Box3 box;
        // Starts of this part in each stream, counted in bytes, not vertices or indices.
        const auto first = uint32_t(vertices.bytes.size()), firstIndex = uint32_t(indices.bytes.size());
        const auto firstDepth = uint32_t(verticesDepth.bytes.size());
        for (const Vertex& v : part.shape.vertices) {
            vertices.Vec(v.position); vertices.F32(v.uv.x); vertices.F32(v.uv.y); vertices.Vec(v.normal);
            // Tangent and bitangent are fixed at +X and +Y for every vertex.
            vertices.Vec({1, 0, 0}); vertices.Vec({0, 1, 0});
            verticesDepth.Vec(v.position);
            box.Add(v.position);
            all.Add(v.position);
        }
        // Indices are narrowed to 16 bits.
        for (uint32_t i : part.shape.indices) indices.U16(uint16_t(i));
        // The record adds up to 336: a 32-byte box, 20 bytes of material, two fields and the two
        // strides, 128 bytes of full-stream slots, 128 of position-only slots, then six ranges and
        // a trailing zero in 28 bytes.
        meshes.Vec(box.lo); meshes.F32(0); meshes.Vec(box.hi); meshes.F32(0);
        meshes.U32(part.material); meshes.U32(0x1f); meshes.U32(0x1);
        meshes.U32(kQmxStride); meshes.U32(kQmxStrideDepth);
        for (auto [offset, components] : kQmxAttributes) FloatAttribute(meshes, offset, components);
        // Five slots are used, the other eleven are zeroed.
        meshes.Zeros((kQmxAttributeSlots - std::size(kQmxAttributes)) * kQmxAttributeSize);
        FloatAttribute(meshes, 0, 3);
        meshes.Zeros((kQmxAttributeSlots - 1) * kQmxAttributeSize);
        meshes.U32(first); meshes.U32(uint32_t(part.shape.vertices.size()));
        meshes.U32(firstIndex); meshes.U32(uint32_t(part.shape.indices.size()));
        meshes.U32(firstDepth); meshes.U32(uint32_t(part.shape.vertices.size()));
        meshes.U32(0);
        // Each record must end on a 336-byte boundary, otherwise std::logic_error.
        if (meshes.bytes.size() % kQmxMeshRecordSize != 0) throw std::logic_error("mesh record size");
    }
    ByteWriter materials;
    for (const std::string& path : diffusePaths) {
        // Five colours, each written as x, y, z and then z again, fill 80 bytes.
        for (Vec3 colour : {Vec3{0.8f, 0.8f, 0.8f}, Vec3{0.2f, 0.2f, 0.2f}, Vec3{0.05f, 0.05f, 0.05f}, Vec3{}, Vec3{}}) {
            materials.Vec(colour);
            materials.F32(colour.z);
        }
        // After 92 bytes come seven 128-byte path fields and a final 4 bytes, 992 in all.
        materials.F32(1.0f); materials.F32(32.0f); materials.F32(1.0f);
        materials.Text(path, kQmxPathSize);
        materials.Text("", kQmxPathSize);
        materials.Text("", kQmxPathSize);
        materials.Text(path + "_normal", kQmxPathSize);
        materials.Zeros(2 * kQmxPathSize);
        // rfind returns npos for a path without '/', and npos + 1 wraps to 0, so the whole path is
        // written.
        materials.Text(path.substr(path.rfind('/') + 1), kQmxPathSize);
        materials.U32(0);
        if (materials.bytes.size() % kQmxMaterialRecordSize != 0) throw std::logic_error("material record size");
    }
    ByteWriter file;
    // A 64-byte header: five counts and sizes, 12 zero bytes, then the 32-byte box around every
    // part.
    file.U32(uint32_t(parts.size())); file.U32(uint32_t(diffusePaths.size()));
    file.U32(uint32_t(vertices.bytes.size())); file.U32(uint32_t(indices.bytes.size()));
    file.U32(uint32_t(verticesDepth.bytes.size()));
    file.Zeros(12);
    file.Vec(all.lo); file.F32(0); file.Vec(all.hi); file.F32(0);
    // The index block is appended twice, once after the full vertices and once after the
    // position-only ones, matching the layout described above.
    for (const ByteWriter* block : {&meshes, &materials, &vertices, &indices, &verticesDepth, &indices})
        file.Raw(block->bytes.data(), block->bytes.size());
    return file.bytes;
}

// What "Save Settings" writes for the tree of the settings fuzzer with its
// defaults; the other seeds vary it the ways a hand-edited or foreign file
// would.
const char* const kSettingsDefaults =
    "   + Application ...\r\n"
    "        + Forward+ ...\r\n"
    "             Show Wave Tile Counts:  off\r\n"
    "        + Lighting ...\r\n"
    "             Ambient Intensity:  1.000000\r\n"
    "             Shadow Dim X:  5000.000000\r\n"
    "             Sun Orientation:  -0.500000\r\n"
    "   Display Frame Rate:  on\r\n"
    "   + Graphics ...\r\n"
    "        + AA ...\r\n"
    "             + FXAA ...\r\n"
    "                  Always Recompute Log-Luma:  off\r\n"
    "        + Display ...\r\n"
    "             Magnify Pixels:  Off\r\n"
    "             Stereo:  Side-by-Side\r\n"
    "   LightingModel:  Forward+\r\n"
    "   + Timing ...\r\n"
    "        VSync:  on\r\n"
    "   + World ...\r\n"
    "        Grain %d:  3\r\n"
    "        Light Grid Dim:  16\r\n"
    "        Offset:  0\r\n"
    "        Tiny:  1.000000\r\n";

// The same tree with values of the wrong type, out of range, nan and inf, extreme integers, and
// one entry not present in the defaults.
const char* const kSettingsEdited =
    "   + Application ...\r\n"
    "        + Forward+ ...\r\n"
    "             Show Wave Tile Counts:  YES\r\n"
    "        + Lighting ...\r\n"
    "             Ambient Intensity:  0.000000\r\n"
    "             Shadow Dim X:  1e+30\r\n"
    "             Sun Orientation:  nan\r\n"
    "   Display Frame Rate:  maybe-not\r\n"
    "   + Graphics ...\r\n"
    "        + AA ...\r\n"
    "             + FXAA ...\r\n"
    "                  Always Recompute Log-Luma:  true\r\n"
    "        + Display ...\r\n"
    "             Magnify Pixels:  16x Zoom\r\n"
    "             Stereo:  Off\r\n"
    "        Reset Counters:  fire\r\n"
    "   LightingModel:  Deferred-and-more\r\n"
    "   + Timing ...\r\n"
    "        VSync:  0\r\n"
    "   + World ...\r\n"
    "        Grain %d:  -7\r\n"
    "        Light Grid Dim:  99999999999\r\n"
    "        Offset:  -2147483648\r\n"
    "        Tiny:  -inf\r\n";

// The search resumes after the inserted text, so a replacement that contains `from` is not matched
// again.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

void WriteFuzzSeeds(const std::filesystem::path& root) {
    const auto dds = root / "dds";
    // Each name records format, size and header or mip choice.
    WriteFile(dds / "bc1_4x4_3mips.dds", EncodeDds(Flat(DdsFormat::Bc1, DdsHeader::Legacy, 4, 4, 3)));
    WriteFile(dds / "bc3_8x8_dx10.dds", EncodeDds(Flat(DdsFormat::Bc3, DdsHeader::Dx10, 8, 8, 0)));
    WriteFile(dds / "rgba8_5x3_mips.dds", EncodeDds(Flat(DdsFormat::Rgba8, DdsHeader::Legacy, 5, 3, 0)));
    DdsTexture cube = BuildSkyTexture(2);
    WriteFile(dds / "rgba8_cube_2x2.dds", EncodeDds(cube));
    // The same cube with only the header kind changed.
    cube.header = DdsHeader::Dx10;
    WriteFile(dds / "rgba8_cube_dx10.dds", EncodeDds(cube));

    const auto tga = root / "tga";
    WriteFile(tga / "rgba_3x2.tga", EncodeTga(Gradient(3, 2), 32));
    WriteFile(tga / "rgb_4x3.tga", EncodeTga(Gradient(4, 3), 24));

    const auto gz = root / "gzip";
    // A legacy 8x8 BC1 file, whose first 128 bytes are its header.
    std::vector<uint8_t> payload = EncodeDds(Flat(DdsFormat::Bc1, DdsHeader::Legacy, 8, 8, 0));
    WriteGzipFile(gz / "dds.gz", payload);
    WriteFile(gz / "dds.zlib", ZlibCompress(payload));
    // Two gzip members back to back: the reader must not stop after the first.
    std::vector<uint8_t> twice = GzipCompress(std::vector<uint8_t>(payload.begin(), payload.begin() + 64));
    std::vector<uint8_t> second = GzipCompress(std::vector<uint8_t>(payload.begin() + 64, payload.begin() + 128));
    twice.insert(twice.end(), second.begin(), second.end());
    WriteFile(gz / "two_members.gz", twice);

    const auto qmx = root / "qmx";
    // One box using material 0 and a single material.
    WriteFile(qmx / "box.qmx", EncodeQmx({{MakeBox({1, 2, 3}, 1), 0}}, {"models/stone"}));
    // A second mesh at non-zero offsets, and a cut-out material.
    WriteFile(qmx / "two_meshes.qmx", EncodeQmx({{MakePyramid(2, 1, 1), 1}, {MakeCard(1, 2), 0}},
                                                {"models/stone", "models/plant_leaves"}));

    const auto settings = root / "settings";
    WriteFile(settings / "defaults.txt", std::string(kSettingsDefaults));
    WriteFile(settings / "edited.txt", std::string(kSettingsEdited));
    // The default text with every CRLF turned into LF.
    WriteFile(settings / "lf_endings.txt", Replaced(kSettingsDefaults, "\r\n", "\n"));
    // A file of another tree: every header is taken as one line whatever it holds.
    WriteFile(settings / "other_tree.txt", Replaced(kSettingsDefaults, "   + Graphics ...\r\n", ""));
}

} // namespace assetgen
