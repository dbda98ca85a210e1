/*
 * Runs the entry child program through a shell pipe and checks how it ends. Plain runs must print
 * each argument as a wide string, with argv ending in null; the --signal run must die from its own
 * SIGTERM.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <sys/wait.h>

namespace {

std::string RunChild(const std::string& command, int* status) {
    FILE* child = popen(command.c_str(), "r");
    std::string output;
    if (!child)
        return output;
    char chunk[256];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, child)) > 0)
        output.append(chunk, n);
    *status = pclose(child);
    return output;
}

TEST(Entry, PassesArgumentsAsWideStrings) {
    int status = 0;
    const std::string output = RunChild(std::string(ENTRY_CHILD_PATH) + " plain 'two words' caf\xc3\xa9", &status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(output, "4|plain|two words|caf\xc3\xa9|null\n");
}

// SDL would turn SIGTERM into an event that a Win32 program never reads.
TEST(Entry, SignalStillEndsAProgramUsingSdl) {
    int status = 0;
    // exec makes the shell become the child, so pclose reports the child's signal death rather
    // than a shell exit code.
    RunChild(std::string("exec ") + ENTRY_CHILD_PATH + " --signal", &status);
    EXPECT_FALSE(WIFEXITED(status)) << "exit code " << WEXITSTATUS(status);
}

} // namespace
