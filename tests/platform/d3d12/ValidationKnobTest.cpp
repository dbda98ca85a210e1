// CORVADEL_VK_VALIDATION=1: a validation message is printed and fails the
// process even when the program itself ends successfully.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Runs the child under a shell with the given environment prefix, with 2>&1 so that stderr ends up
// in output. Reads in 512-byte chunks until EOF. Returns the exit code, or -1 if popen fails or
// the child did not exit normally.
int RunChild(const std::string& environment, std::string* output)
{
    std::string command = environment + " " CORVADEL_VALIDATION_CHILD " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char chunk[512];
    while (size_t n = fread(chunk, 1, sizeof(chunk), pipe))
        output->append(chunk, n);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ValidationKnob, AMessageFailsTheProcess)
{
    std::string output;
    EXPECT_NE(RunChild("CORVADEL_VK_VALIDATION=1", &output), 0);
    EXPECT_NE(output.find("Vulkan validation error"), std::string::npos) << output;
}

TEST(ValidationKnob, OffByDefault)
{
    std::string output;
    // env -u removes the variable, so a setting inherited from the test's own environment cannot
    // turn validation on.
    EXPECT_EQ(RunChild("env -u CORVADEL_VK_VALIDATION", &output), 0) << output;
    EXPECT_EQ(output.find("Vulkan validation"), std::string::npos) << output;
}

} // namespace
