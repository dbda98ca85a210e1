/*
 * Paints every texture the asset tree needs from procedural painters and writes each one as DDS,
 * gzipped DDS or TGA. A painter maps a texel centre (u, v) in [0, 1) to a Texel carrying colour,
 * alpha, height and gloss. PaintTexture keeps whichever channel the spec's role asks for: colour
 * with alpha, gloss as grey, or height turned into a normal map. AllTextures builds the spec list
 * once. EncodeTexture paints and encodes one spec, and WriteTextures runs it over the whole list
 * in order. The painters wrap their cell indices and repeat whole periods across the square, so
 * the surfaces tile.
 */
#include "Textures.h"

#include <cmath>
#include <map>
#include <stdexcept>

#include "FileOutput.h"

namespace assetgen {

namespace {

// One painter sample; a painter that leaves a field out gets these defaults, as the sprite
// painters do for height and gloss.
struct Texel {
    Vec3 color;
    float alpha = 1.0f;
    float height = 0.5f; // for the normal maps
    float gloss = 0.2f;  // for the specular maps
};

using Painter = Texel (*)(float u, float v);

// The result lies in [0, 1) for negative input too: Fract(-0.25) is 0.75, which keeps the joint
// and grid patterns continuous across u = 0.
float Fract(float x) { return x - std::floor(x); }

// Mixes the cell coordinates and a seed into 32 bits; the same inputs always give the same value,
// so every run paints identical textures.
uint32_t CellHash(int x, int y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ seed * 83492791u;
    h ^= h >> 13; h *= 0x5bd1e995u; h ^= h >> 15;
    return h;
}
// Keeps the top 24 bits of the hash and scales them by 2^-24, giving a value in [0, 1) that is
// exact in a float.
float CellRandom(int x, int y, uint32_t seed) { return (CellHash(x, y, seed) >> 8) * (1.0f / 16777216.0f); }

// Running-bond masonry: rows x columns units per texture, odd rows shifted.
struct Masonry {
    float edge;   // distance to the nearest joint, in row heights
    // cellX is wrapped into [0, columns) so the shifted half-unit at the right edge of an odd row
    // reuses column 0's tint and the bond tiles; cellY is the raw row.
    int cellX, cellY;
};
// Odd rows shift by half a unit. ex is converted from unit widths to row heights by rows / columns
// (a unit is columns/rows of the texture wide against 1/rows tall), so joints are equally thick
// both ways. With 8 rows and 4 columns a unit is two row heights wide, and fx = 0.1 gives ex =
// 0.2.
Masonry Bond(float u, float v, int rows, int columns) {
    float y = v * rows;
    int row = int(std::floor(y));
    float x = u * columns + ((row & 1) ? 0.5f : 0.0f);
    int col = int(std::floor(x));
    float fx = Fract(x), fy = Fract(y);
    float ex = std::min(fx, 1 - fx) * rows / columns, ey = std::min(fy, 1 - fy);
    return {std::min(ex, ey), ((col % columns) + columns) % columns, row};
}

// Ripples run across v with 14 whole periods, warped by a second noise so they are not straight;
// the whole count keeps v = 0 and v = 1 equal. Height mixes grain and ripple for the normal map.
Texel PaintSand(float u, float v) {
    float n = TileFbm(u, v, 8, 5, 11);
    float ripple = 0.5f + 0.5f * std::sin((v + 0.06f * TileFbm(u, v, 4, 3, 12)) * 2 * kPi * 14);
    Vec3 base{0.84f, 0.71f, 0.49f};
    return {base * (0.82f + 0.28f * n) + Vec3{0.03f, 0.025f, 0.01f} * ripple, 1, 0.6f * n + 0.4f * ripple, 0.08f};
}

Texel PaintSandstone(float u, float v) {
    Masonry m = Bond(u, v, 8, 4);
    float tint = CellRandom(m.cellX, m.cellY, 21);
    float n = TileFbm(u, v, 16, 4, 22);
    // 0 on the joint line, rising to 1 at 0.04 row heights into the block; the same value drives
    // colour, height and gloss, so joints are dark, low and dull.
    float block = SmoothStep(0.0f, 0.04f, m.edge);
    Vec3 stone = Vec3{0.80f, 0.66f, 0.44f} * (0.85f + 0.2f * tint) * (0.85f + 0.25f * n);
    Vec3 joint{0.45f, 0.38f, 0.28f};
    return {Lerp(joint, stone, block), 1, block * (0.8f + 0.2f * n), 0.1f + 0.1f * block};
}

Texel PaintBricks(float u, float v) {
    Masonry m = Bond(u, v, 16, 8);
    float tint = CellRandom(m.cellX, m.cellY, 31);
    float n = TileFbm(u, v, 32, 3, 32);
    float brick = SmoothStep(0.03f, 0.1f, m.edge);
    Vec3 red = Vec3{0.56f, 0.21f, 0.14f} * (0.75f + 0.4f * tint) * (0.85f + 0.3f * n);
    Vec3 mortar = Vec3{0.70f, 0.68f, 0.62f} * (0.9f + 0.1f * n);
    return {Lerp(mortar, red, brick), 1, brick * (0.85f + 0.15f * n), 0.05f + 0.3f * brick * tint};
}

// The texture is split into 2 x 2 slabs; line is 0 on a slab seam and 1 at 0.01 beyond it. Noise
// above 0.82 marks specks, which darken to 70%.
Texel PaintConcrete(float u, float v) {
    float n = TileFbm(u, v, 8, 6, 41);
    float speck = TileNoise(u, v, 128, 42) > 0.82f ? 0.7f : 1.0f;
    float sx = Fract(u * 2), sy = Fract(v * 2);
    float line = SmoothStep(0.0f, 0.01f, std::min(std::min(sx, 1 - sx), std::min(sy, 1 - sy)));
    Vec3 grey = Vec3{0.56f, 0.56f, 0.54f} * (0.8f + 0.3f * n) * speck;
    return {grey * (0.6f + 0.4f * line), 1, 0.3f * n + 0.7f * line, 0.15f + 0.2f * n};
}

// Cellular stones: each of the 6 x 6 cells holds one centre, jittered within the middle 60% of the
// cell. The 3 x 3 neighbourhood yields the nearest and second-nearest centres, and their
// difference is zero on the border between two stones.
Texel PaintStone(float u, float v) {
    const int cells = 6;
    float best = 9, second = 9;
    int bx = 0, by = 0;
    int cx = int(std::floor(u * cells)), cy = int(std::floor(v * cells));
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            int gx = cx + dx, gy = cy + dy;
            // Wrapped indices pick the random offsets and the tint, while the unwrapped gx, gy
            // position the centre, so distances stay continuous and the edges match across the
            // seam.
            int wx = ((gx % cells) + cells) % cells, wy = ((gy % cells) + cells) % cells;
            float px = (gx + 0.2f + 0.6f * CellRandom(wx, wy, 51)) / cells;
            float py = (gy + 0.2f + 0.6f * CellRandom(wx, wy, 52)) / cells;
            float d = std::hypot(u - px, v - py);
            if (d < best) { second = best; best = d; bx = wx; by = wy; }
            else if (d < second) second = d;
        }
    // Scaled to cell widths, so the 0.25 of the SmoothStep below is a quarter of a cell.
    float edge = (second - best) * cells;
    float n = TileFbm(u, v, 16, 4, 53);
    float tint = CellRandom(bx, by, 54);
    Vec3 rock = Lerp(Vec3{0.42f, 0.40f, 0.38f}, Vec3{0.58f, 0.52f, 0.44f}, tint) * (0.8f + 0.3f * n);
    float top = SmoothStep(0.0f, 0.25f, edge);
    return {Lerp(Vec3{0.2f, 0.19f, 0.17f}, rock, top), 1, top * (0.9f + 0.1f * n), 0.2f * top};
}

Texel PaintMarble(float u, float v) {
    float n = TileFbm(u, v, 4, 6, 61);
    // Three diagonal periods of a sine, bent by noise; the veins sit where the sine crosses zero,
    // and the tenth power keeps them thin.
    float t = std::sin((u + v) * 2 * kPi * 3 + 7.0f * n);
    float vein = std::pow(1 - std::fabs(t), 10.0f);
    Vec3 white{0.93f, 0.92f, 0.89f};
    Vec3 c = Lerp(white * (0.9f + 0.1f * n), Vec3{0.35f, 0.40f, 0.38f}, vein * 0.8f);
    return {c, 1, 1 - 0.3f * vein, 0.85f - 0.3f * vein};
}

Texel PaintMetal(float u, float v) {
    // The first term samples a fixed u, so it changes only with v and draws streaks along u; the
    // second adds a little two-dimensional variation.
    float streak = TileFbm(0.37f, v, 64, 3, 71) * 0.7f + 0.3f * TileFbm(u, v, 16, 3, 72);
    // Distances from the centre of each of the 2 x 2 panels; max(px, py) approaches 0.5 at a panel
    // seam.
    float px = std::fabs(Fract(u * 2) - 0.5f), py = std::fabs(Fract(v * 2) - 0.5f);
    float panel = SmoothStep(0.485f, 0.475f, std::max(px, py));
    float rivet = 0;
    // One rivet near each corner of every panel, at 0.08 and 0.92 of the panel in both directions;
    // max keeps the strongest.
    for (float ox : {0.08f, 0.92f})
        for (float oy : {0.08f, 0.92f})
            rivet = std::max(rivet, SmoothStep(0.035f, 0.02f, std::hypot(Fract(u * 2) - ox, Fract(v * 2) - oy)));
    Vec3 steel = Vec3{0.60f, 0.62f, 0.65f} * (0.8f + 0.35f * streak);
    float h = 0.5f * panel + 0.4f * rivet + 0.1f * streak;
    return {steel * (0.55f + 0.45f * panel) + Vec3{0.1f, 0.1f, 0.1f} * rivet, 1, h, 0.55f + 0.35f * streak};
}

Texel PaintRust(float u, float v) {
    float n = TileFbm(u, v, 6, 6, 81);
    // Patches where the coarser noise rises above about 0.5 show bare grey metal and raise the
    // gloss.
    float patches = SmoothStep(0.45f, 0.6f, TileFbm(u, v, 4, 4, 82));
    Vec3 rust = Lerp(Vec3{0.48f, 0.24f, 0.10f}, Vec3{0.26f, 0.12f, 0.06f}, n);
    Vec3 bare{0.45f, 0.46f, 0.47f};
    return {Lerp(rust, bare, patches * 0.7f), 1, n, 0.1f + 0.5f * patches};
}

Texel PaintPlastic(float u, float v) {
    float n = TileNoise(u, v, 64, 91);
    return {Vec3{0.12f, 0.12f, 0.13f} * (0.9f + 0.2f * n), 1, n, 0.45f};
}

// A test card: colour bars over a grey ramp, a grid and a ring.
Texel PaintScreen(float u, float v) {
    static const Vec3 bars[7] = {{0.75f, 0.75f, 0.75f}, {0.75f, 0.75f, 0}, {0, 0.75f, 0.75f}, {0, 0.75f, 0},
                                 {0.75f, 0, 0.75f},     {0.75f, 0, 0},     {0, 0, 0.75f}};
    // Seven bars over the part with v below 0.6, then a grey ramp equal to u; min stops an index
    // of 7 when u reaches 1.
    Vec3 c = v < 0.6f ? bars[std::min(6, int(u * 7))] : Vec3{u, u, u};
    // Grid lines of an 8 x 8 grid, drawn where a texel lies within 0.03 of a cell border, then the
    // ring of radius 0.3 and width 0.02 on top.
    float gx = std::fabs(Fract(u * 8) - 0.5f), gy = std::fabs(Fract(v * 8) - 0.5f);
    if (std::max(gx, gy) > 0.47f) c = {0.95f, 0.95f, 0.95f};
    float r = std::hypot(u - 0.5f, v - 0.5f);
    if (std::fabs(r - 0.3f) < 0.01f) c = {1, 1, 1};
    return {c, 1, 0.5f, 0.9f};
}

Texel PaintMinionSkin(float u, float v) {
    float n = TileFbm(u, v, 8, 3, 101);
    return {Vec3{0.98f, 0.82f, 0.16f} * (0.92f + 0.12f * n), 1, n, 0.35f};
}

Texel PaintMinionCloth(float u, float v) {
    // 48 diagonal periods, a whole number, so the weave tiles; it serves as colour variation and
    // as height.
    float weave = 0.5f + 0.5f * std::sin((u + v) * 2 * kPi * 48);
    float n = TileFbm(u, v, 16, 3, 111);
    return {Vec3{0.14f, 0.29f, 0.58f} * (0.8f + 0.2f * weave + 0.15f * n), 1, weave, 0.1f};
}

Texel PaintTile(float u, float v) {
    // 8 x 8 checkerboard: the parity of cx + cy picks teal or cream. int() truncates, which
    // matches floor because u and v are never negative here.
    int cx = int(u * 8), cy = int(v * 8);
    float fx = Fract(u * 8), fy = Fract(v * 8);
    float grout = SmoothStep(0.02f, 0.06f, std::min(std::min(fx, 1 - fx), std::min(fy, 1 - fy)));
    Vec3 a{0.10f, 0.48f, 0.52f}, b{0.90f, 0.87f, 0.78f};
    Vec3 tile = ((cx + cy) & 1) ? a : b;
    float n = TileNoise(u, v, 32, 121);
    return {Lerp(Vec3{0.3f, 0.3f, 0.28f}, tile * (0.92f + 0.1f * n), grout), 1, grout, 0.2f + 0.6f * grout};
}

// Leaves on a transparent card: the alpha holes the cut-out pass tests.
Texel PaintPlantLeaves(float u, float v) {
    // Each leaf starts at its base point (x, y) and grows along the direction `angle` (in radians,
    // in uv space) for `length`, with `width` as its greatest half-width.
    struct Leaf { float x, y, angle, length, width; };
    static const Leaf leaves[] = {
        {0.50f, 0.95f, -1.57f, 0.90f, 0.05f}, // stem
        {0.50f, 0.30f, -2.4f, 0.40f, 0.10f}, {0.50f, 0.28f, -0.75f, 0.40f, 0.10f},
        {0.50f, 0.55f, -2.6f, 0.42f, 0.09f}, {0.50f, 0.52f, -0.55f, 0.42f, 0.09f},
        {0.50f, 0.80f, -2.8f, 0.38f, 0.08f}, {0.50f, 0.78f, -0.35f, 0.38f, 0.08f},
        {0.50f, 0.12f, -1.57f, 0.10f, 0.06f},
    };
    // The default texel is fully transparent, so every texel no leaf covers becomes a hole.
    Texel t{{0.10f, 0.22f, 0.06f}, 0, 0, 0.05f};
    // Later leaves overwrite earlier ones, so the array order sets which leaf lies on top.
    for (size_t i = 0; i < sizeof leaves / sizeof leaves[0]; ++i) {
        const Leaf& l = leaves[i];
        float dx = u - l.x, dy = v - l.y;
        float ca = std::cos(l.angle), sa = std::sin(l.angle);
        // Rotates the offset into the leaf's frame: along runs from base to tip, across is the
        // signed distance from the midrib.
        float along = dx * ca + dy * sa, across = -dx * sa + dy * ca;
        if (along < 0 || along > l.length) continue; // each leaf grows from its base point
        float s = i == 0 ? 0.0f : along / l.length * 2 - 1;
        // The stem keeps a constant 0.3 of its width. A leaf follows sqrt(1 - s^2), with s going
        // from -1 at the base to 1 at the tip: zero at both ends and the full width halfway, as
        // along = length / 2 gives s = 0.
        float halfWidth = l.width * (i == 0 ? 0.3f : std::sqrt(std::max(0.0f, 1 - s * s)));
        if (std::fabs(across) > halfWidth) continue;
        // 1 on the midrib and 0 beyond a fifth of the half-width; the max guard avoids dividing by
        // zero at the pointed ends.
        float vein = SmoothStep(0.2f, 0.0f, std::fabs(across) / std::max(halfWidth, 1e-4f));
        float n = TileNoise(u, v, 32, 131);
        t.color = Lerp(Vec3{0.16f, 0.45f, 0.10f} * (0.8f + 0.3f * n), Vec3{0.45f, 0.65f, 0.25f}, vein * 0.6f);
        t.alpha = 1;
        t.height = 1 - 0.5f * vein;
        t.gloss = 0.3f;
    }
    return t;
}

// Overlapping leaves with no gaps: the opaque blades of the potted plants.
Texel PaintFoliage(float u, float v) {
    const int cells = 6;
    // The dark default fills any texel no ellipse covers; alpha stays 1, so the sheet is opaque.
    Texel t{{0.06f, 0.15f, 0.04f}, 1, 0.1f, 0.05f};
    const int cx = int(std::floor(u * cells)), cy = int(std::floor(v * cells));
    // Depth of the leaf drawn so far; -1 lets the first covering leaf win, and a later one
    // replaces it only with an equal or greater depth.
    float top = -1;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            // Wrapped cell numbers pick the leaf, so the texture tiles.
            int gx = cx + dx, gy = cy + dy;
            int wx = ((gx % cells) + cells) % cells, wy = ((gy % cells) + cells) % cells;
            float depth = CellRandom(wx, wy, 153);
            if (depth < top) continue;
            // Offset from this cell's leaf centre, jittered within the cell, measured in cell
            // units.
            float du = u * cells - (gx + CellRandom(wx, wy, 151)), dv = v * cells - (gy + CellRandom(wx, wy, 152));
            // A random angle in [0, pi) is enough because the ellipse is symmetric.
            float angle = CellRandom(wx, wy, 154) * kPi, ca = std::cos(angle), sa = std::sin(angle);
            float along = du * ca + dv * sa, across = -du * sa + dv * ca;
            // Ellipse test with semi-axes 0.9 along and 0.4 across (0.81 = 0.9^2, 0.16 = 0.4^2); d
            // is 0 at the centre and 1 on the outline, and it darkens and lowers the leaf towards
            // its rim.
            float d = along * along / 0.81f + across * across / 0.16f;
            if (d >= 1) continue;
            top = depth;
            float vein = SmoothStep(0.06f, 0.0f, std::fabs(across));
            Vec3 leaf = Lerp(Vec3{0.12f, 0.36f, 0.08f}, Vec3{0.30f, 0.55f, 0.16f}, CellRandom(wx, wy, 155));
            t.color = Lerp(leaf * (1.0f - 0.35f * d), Vec3{0.45f, 0.65f, 0.25f}, vein * 0.5f);
            t.height = 1 - 0.6f * d;
            t.gloss = 0.3f;
        }
    return t;
}

Texel PaintFlat(float, float) { return {{1, 1, 1}, 1, 0.5f, 0.25f}; }

// Sprites: colour with a soft alpha shape, zero at the border.
float SpriteRadius(float u, float v) { return std::hypot(u - 0.5f, v - 0.5f) * 2; }

// Alpha falls as (1 - r)^2 to zero at r = 1 and is modulated by three spiral arms; colour runs
// from orange at the centre to violet at the border.
Texel PaintVortex(float u, float v) {
    float r = SpriteRadius(u, v), a = std::atan2(v - 0.5f, u - 0.5f);
    float arms = 0.5f + 0.5f * std::sin(3 * a + 9 * r);
    float fall = std::pow(Clamp01(1 - r), 2.0f);
    return {Lerp(Vec3{1.0f, 0.65f, 0.2f}, Vec3{0.6f, 0.2f, 0.9f}, Clamp01(r)), Clamp01(1.5f * fall * (0.4f + 0.6f * arms))};
}

Texel PaintSunSprite(float u, float v) {
    float r = SpriteRadius(u, v), a = std::atan2(v - 0.5f, u - 0.5f);
    // The edges run from 0.3 down to 0.2, so the core is solid inside r = 0.2 and gone beyond 0.3;
    // four-fold rays and an exponential glow add to the alpha.
    float core = SmoothStep(0.3f, 0.2f, r);
    float rays = std::pow(std::fabs(std::cos(4 * a)), 16.0f) * Clamp01(1 - r);
    float glow = std::exp(-4 * r) * Clamp01(1 - r) * 1.5f;
    return {Lerp(Vec3{1.0f, 0.75f, 0.25f}, Vec3{1, 1, 0.9f}, core), Clamp01(core + rays + glow)};
}

Texel PaintRingSprite(float u, float v) {
    float r = SpriteRadius(u, v);
    // A Gaussian band peaking at r = 0.6, plus a faint fill inside it, cut to zero between r = 0.9
    // and 1.
    float ring = std::exp(-std::pow((r - 0.6f) / 0.12f, 2.0f));
    float inner = 0.25f * Clamp01(1 - r / 0.6f);
    return {Vec3{0.35f, 0.9f, 1.0f}, Clamp01(ring + inner) * SmoothStep(1.0f, 0.9f, r)};
}

Texel PaintSmokeSprite(float u, float v) {
    float r = SpriteRadius(u, v);
    float n = TileFbm(u, v, 4, 4, 141);
    // Noise moves the edge of the disc in and out by up to about 0.17, so the puff is ragged;
    // alpha tops out at 0.8.
    float shape = SmoothStep(1.0f, 0.3f, r + 0.35f * (n - 0.5f));
    return {Vec3{0.55f, 0.52f, 0.50f} * (0.7f + 0.5f * n), shape * 0.8f};
}

const std::map<std::string, Painter>& Painters() {
    // The keys are the surface names that TextureSpec::surface refers to. "flat" is listed too,
    // but PaintTexture handles it before the lookup.
    static const std::map<std::string, Painter> painters = {
        {"sand", PaintSand},           {"sandstone", PaintSandstone},     {"bricks", PaintBricks},
        {"concrete", PaintConcrete},   {"stone", PaintStone},             {"marble", PaintMarble},
        {"metal", PaintMetal},         {"rust", PaintRust},               {"plastic", PaintPlastic},
        {"screen", PaintScreen},       {"minion_skin", PaintMinionSkin},  {"minion_cloth", PaintMinionCloth},
        {"tile", PaintTile},           {"plant_leaves", PaintPlantLeaves}, {"flat", PaintFlat},
        {"foliage", PaintFoliage},
        {"vortex", PaintVortex},       {"sunburst", PaintSunSprite},      {"ring", PaintRingSprite},
        {"smoke", PaintSmokeSprite},
    };
    return painters;
}

// Writes bytes straight into the RGBA buffer with alpha 255, with no colour conversion.
Image FlatImage(int size, uint8_t r, uint8_t g, uint8_t b) {
    Image img(size, size);
    for (int i = 0; i < size * size; ++i) {
        img.rgba[i * 4 + 0] = r; img.rgba[i * 4 + 1] = g; img.rgba[i * 4 + 2] = b; img.rgba[i * 4 + 3] = 255;
    }
    return img;
}

TextureSpec Color(std::string path, std::string surface, DdsFormat f, DdsHeader h = DdsHeader::Legacy,
                  bool srgb = false) {
    TextureSpec s;
    s.path = std::move(path); s.surface = std::move(surface); s.format = f; s.header = h; s.srgbFormat = srgb;
    return s;
}
// Normal maps keep the colour map's resolution so thin joints still show relief.
TextureSpec Role(TextureSpec s, TextureRole role) {
    s.role = role;
    // Only specs passed through Role get these sizes; colour specs keep the default of 256, and
    // specular maps drop to 128.
    s.size = role == TextureRole::Normal ? 256 : 128;
    return s;
}

} // namespace

const std::vector<TextureSpec>& AllTextures() {
    using F = DdsFormat;
    using H = DdsHeader;
    // Built once on first call by an immediately invoked lambda; the list order is the order
    // WriteTextures writes in.
    static const std::vector<TextureSpec> specs = [] {
        std::vector<TextureSpec> v;
        v.push_back(Color("models/sand.dds", "sand", F::Bc1));
        v.push_back(Color("models/sandstone.dds", "sandstone", F::Bc1));
        v.push_back(Role(Color("models/sandstone_normal.dds", "sandstone", F::Rgba8), TextureRole::Normal));
        v.push_back(Color("models/bricks.dds", "bricks", F::Bc1));
        v.push_back(Role(Color("models/bricks_specular.dds", "bricks", F::Bc1), TextureRole::Specular));
        v.push_back(Role(Color("models/bricks_normal.dds", "bricks", F::Rgba8, H::Dx10), TextureRole::Normal));
        v.push_back(Color("models/concrete.dds", "concrete", F::Bc1, H::Dx10, true));
        v.push_back(Role(Color("models/concrete_specular.dds", "concrete", F::Bc1), TextureRole::Specular));
        // The only TGA, written with its top level alone.
        TextureSpec stone = Color("models/stone.tga", "stone", F::Rgba8);
        stone.container = TextureContainer::Tga32;
        stone.mipLevels = 1;
        v.push_back(stone);
        v.push_back(Role(Color("models/stone_normal.dds", "stone", F::Rgba8), TextureRole::Normal));
        v.push_back(Color("models/marble.dds", "marble", F::Rgba8, H::Dx10, true));
        v.push_back(Role(Color("models/marble_specular.dds", "marble", F::Bc1), TextureRole::Specular));
        v.push_back(Color("models/metal.dds", "metal", F::Bc1, H::Dx10));
        v.push_back(Role(Color("models/metal_specular.dds", "metal", F::Bc1, H::Dx10), TextureRole::Specular));
        v.push_back(Role(Color("models/metal_normal.dds", "metal", F::Rgba8, H::Dx10), TextureRole::Normal));
        TextureSpec rust = Color("models/rust.dds", "rust", F::Bc1);
        rust.container = TextureContainer::DdsGzip;
        v.push_back(rust);
        v.push_back(Color("models/plastic.dds", "plastic", F::Bc1));
        v.push_back(Color("models/screen.dds", "screen", F::Rgba8));
        v.push_back(Color("models/minion_skin.dds", "minion_skin", F::Bc1));
        v.push_back(Color("models/minion_cloth.dds", "minion_cloth", F::Bc1));
        v.push_back(Role(Color("models/minion_cloth_normal.dds", "minion_cloth", F::Rgba8), TextureRole::Normal));
        v.push_back(Color("models/tile.dds", "tile", F::Bc3, H::Dx10));
        v.push_back(Color("models/plant_leaves.dds", "plant_leaves", F::Bc3));
        v.push_back(Color("models/foliage.dds", "foliage", F::Bc1));
        // The model loader's fallbacks.
        for (const char* name : {"white.dds", "default_specular.dds", "default_normal.dds"}) {
            TextureSpec s = Color(name, "flat", F::Rgba8);
            // The role is read off the name: a leading 'w' is "white.dds", and index 8 is 's' in
            // "default_specular.dds" but 'n' in "default_normal.dds".
            s.role = name[0] == 'w' ? TextureRole::Color : (name[8] == 's' ? TextureRole::Specular : TextureRole::Normal);
            s.size = 4;
            v.push_back(s);
        }
        // Particle sprites, copied four mips deep into a BC3 sRGB array.
        const std::pair<const char*, const char*> sprites[] = {
            {"vorlen.dds", "vortex"}, {"sun1.dds", "sunburst"}, {"tralbo1.dds", "ring"}, {"mostre2.dds", "smoke"}};
        for (auto [file, painter] : sprites) {
            TextureSpec s = Color(file, painter, F::Bc3);
            s.size = kSpriteSize;
            v.push_back(s);
        }
        return v;
    }();
    return specs;
}

ColorSpace ColorSpaceOf(const TextureSpec& spec) {
    // Only colour maps are treated as sRGB when mips are built; specular and normal data stay
    // linear.
    return spec.role == TextureRole::Color ? ColorSpace::Srgb : ColorSpace::Linear;
}

Image PaintTexture(const TextureSpec& spec) {
    // Fallback textures are solid images made without a painter: a flat normal (128, 128, 255), a
    // mid-grey specular, or white.
    if (spec.surface == "flat") {
        if (spec.role == TextureRole::Normal) return FlatImage(spec.size, 128, 128, 255);
        if (spec.role == TextureRole::Specular) return FlatImage(spec.size, 64, 64, 64);
        return FlatImage(spec.size, 255, 255, 255);
    }
    auto it = Painters().find(spec.surface);
    if (it == Painters().end()) throw std::runtime_error("no painter " + spec.surface);
    const int n = spec.size;
    Image img(n, n);
    std::vector<float> height(size_t(n) * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Samples at texel centres: with n = 128, x = 0 gives u = 0.5 / 128 = 0.0039.
            Texel t = it->second((x + 0.5f) / n, (y + 0.5f) / n);
            height[size_t(y) * n + x] = t.height;
            if (spec.role == TextureRole::Specular) img.Set(x, y, Vec3{t.gloss, t.gloss, t.gloss});
            else img.Set(x, y, t.color, t.alpha);
        }
    // The third argument is n / 128, so the 256-texel normal maps pass 2.
    if (spec.role == TextureRole::Normal) return NormalMapFromHeight(height, n, n, n / 128.0f);
    return img;
}

std::vector<uint8_t> EncodeTexture(const TextureSpec& spec) {
    Image top = PaintTexture(spec);
    // The TGA path returns the top level alone, without a mip chain or any DDS settings.
    if (spec.container == TextureContainer::Tga32) return EncodeTga(top, 32);
    DdsTexture dds;
    dds.format = spec.format;
    dds.header = spec.header;
    dds.srgbFormat = spec.srgbFormat;
    if (spec.header == DdsHeader::Dx10)
        dds.alphaMode = spec.surface == "plant_leaves" ? dds::kAlphaModeStraight : dds::kAlphaModeOpaque;
    // A single face; mipLevels 0 asks for the full chain.
    dds.faces.push_back(BuildMipChain(top, ColorSpaceOf(spec), spec.mipLevels));
    return EncodeDds(dds);
}

void WriteTextures(const std::filesystem::path& textureRoot) {
    for (const TextureSpec& spec : AllTextures()) {
        std::vector<uint8_t> bytes = EncodeTexture(spec);
        // The ".gz" suffix is added here because spec.path names the file without it. An exception
        // from painting leaves the files written before it in place.
        if (spec.container == TextureContainer::DdsGzip) WriteGzipFile(textureRoot / (spec.path + ".gz"), bytes);
        else WriteFile(textureRoot / spec.path, bytes);
    }
}

} // namespace assetgen
