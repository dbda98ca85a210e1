// corvadel_shaderc: the build's SPIR-V tool.
//   corvadel_shaderc postpass <in.spv> <out.spv>
//       moves UAV counters to their bindings and checks the binding convention
//   corvadel_shaderc embed <in.spv> <out-dir> <Name> <source>
//       writes <out-dir>/<Name>.h (g_p<Name>) and <out-dir>/<Name>Layout.h
#include "ShaderEmbed.h"
#include "ShaderPostPass.h"

#include "shader/SpirvReflection.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Reads the file's bytes and copies them into 32-bit words in host byte order. It fails for a
// missing or non-regular path, a read error, an empty file, or a length that is not a multiple of
// 4: a 10-byte file fails, and a 12-byte file gives 3 words.
bool ReadWords(const std::string& path, std::vector<uint32_t>& words) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Reading to the end sets eof along with fail, so only a stream error other than reaching the
    // end rejects the read.
    if (!file.good() && !file.eof()) return false;
    if (bytes.empty() || bytes.size() % 4 != 0) return false;
    words.resize(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    return true;
}

// Written beside the target and renamed, so a failed run never leaves a half file.
bool WriteFile(const std::string& path, const void* data, size_t size) {
    // The temporary name comes from the target's name, so different targets never share a
    // temporary. The trunc mode below overwrites a .tmp left by an earlier run.
    const std::string temporary = path + ".tmp";
    {
        // The stream is scoped so that it is closed before the rename moves the file into place.
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!file.good()) return false;
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    return !ec;
}

// Prints "subject: error: message" to stderr and returns exit status 1, so callers can return its
// result directly.
int Fail(const std::string& subject, const std::string& message) {
    std::fprintf(stderr, "%s: error: %s\n", subject.c_str(), message.c_str());
    return 1;
}

// Reads, runs the pass on the words in place, then writes. On a pass failure every collected
// reason is printed against the input path and nothing is written.
int PostPass(const std::string& input, const std::string& output) {
    std::vector<uint32_t> words;
    if (!ReadWords(input, words)) return Fail(input, "cannot read a SPIR-V module");
    std::vector<std::string> errors;
    if (!ShaderPostPass::Run(words, errors)) {
        for (const std::string& e : errors) std::fprintf(stderr, "%s: error: %s\n", input.c_str(), e.c_str());
        return 1;
    }
    // The byte size is the word count times 4, taken after the pass, which may have inserted a
    // capability and so made the module longer than the input.
    if (!WriteFile(output, words.data(), words.size() * 4)) return Fail(output, "cannot write");
    return 0;
}

// Reflection runs before either header is built, so a module that cannot be reflected writes
// neither file. Layout.h is written first, so a failed second write can leave a new layout header
// beside an old bytecode header.
int Embed(const std::string& input, const std::string& directory, const std::string& name, const std::string& source) {
    std::vector<uint32_t> words;
    if (!ReadWords(input, words)) return Fail(input, "cannot read a SPIR-V module");
    SpirvReflection::ShaderReflection reflection;
    std::string error;
    if (!SpirvReflection::Reflect(words, reflection, error)) return Fail(input, error);
    const std::string bytecode = ShaderEmbed::BytecodeHeader(name, source, words);
    const std::string layout = ShaderEmbed::LayoutHeader(name, reflection);
    const std::string base = directory + "/" + name;
    if (!WriteFile(base + "Layout.h", layout.data(), layout.size())) return Fail(base + "Layout.h", "cannot write");
    if (!WriteFile(base + ".h", bytecode.data(), bytecode.size())) return Fail(base + ".h", "cannot write");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // argv includes the program name, so postpass needs 4 entries and embed needs 6. Any other
    // count or command prints the usage and exits with 2, which differs from the 1 returned by a
    // failed run.
    const std::vector<std::string> args(argv, argv + argc);
    if (args.size() == 4 && args[1] == "postpass") return PostPass(args[2], args[3]);
    if (args.size() == 6 && args[1] == "embed") return Embed(args[2], args[3], args[4], args[5]);
    std::fprintf(stderr, "usage: corvadel_shaderc postpass <in.spv> <out.spv>\n"
                         "       corvadel_shaderc embed <in.spv> <out-dir> <Name> <source>\n");
    return 2;
}
