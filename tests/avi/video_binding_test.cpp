/*
 * Runs the binding's load and unload against libraries picked through AviLibraryName, which has to
 * be set before LoadAviLibrary is called. The cases then look at the global flag and function
 * pointers the binding fills in, and ask the dynamic linker whether the library is still mapped
 * and what its own counters say. The fixture clears the globals around each case, so the order of
 * the cases does not matter.
 */
#include "avi/video.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Binding state is process-wide by design; each case starts from unbound.
class Binding : public ::testing::Test {
protected:
    void SetUp() override { forget(); }
    void TearDown() override
    {
        // Comes before forget(), which wipes the flag and pointers that record what was loaded.
        UnloadAviLibrary();
        forget();
        AviLibraryName = "libavifil32.so";
    }
    // Resets the variables only and closes no library, so one that is still mapped stays mapped.
    static void forget()
    {
        AviLibraryLoaded = false;
        AVIFileInfo = nullptr; AVIFileInit = nullptr; AVIFileExit = nullptr; AVIFileOpenA = nullptr;
        AVIFileCreateStreamA = nullptr; AVIFileGetStream = nullptr; AVIStreamGetFrame = nullptr;
        AVIStreamGetFrameClose = nullptr; AVIStreamGetFrameOpen = nullptr; AVIStreamInfo = nullptr;
        AVIStreamSetFormat = nullptr; AVIStreamWrite = nullptr; AVIStreamRelease = nullptr; AVIFileRelease = nullptr;
    }
    static std::string fake(const char* variant) { return std::string(FAKE_LIBS) + "/libfake_avifil32_" + variant + ".so"; }
    static int counter(const std::string& lib, const char* name)
    {
        // RTLD_NOLOAD gives a handle only for a library that is already mapped, so asking does not
        // load it. The handle counts as a reference, and dlclose gives it back. The result -1
        // means not mapped, as distinct from a count of 0.
        void* h = dlopen(lib.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!h) return -1;
        int n = reinterpret_cast<int (*)()>(dlsym(h, name))();
        dlclose(h);
        return n;
    }
    static bool stillLoaded(const std::string& lib)
    {
        void* h = dlopen(lib.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (h) dlclose(h);
        return h != nullptr;
    }
};

TEST_F(Binding, MissingLibraryLeavesEverythingEmpty)
{
    AviLibraryName = "/nonexistent/libavifil32.so";
    EXPECT_FALSE(LoadAviLibrary());
    EXPECT_FALSE(AviLibraryLoaded);
    EXPECT_EQ(AVIFileOpenA, nullptr);
    EXPECT_EQ(AVIFileInit, nullptr);
    UnloadAviLibrary();  // nothing to undo, nothing to call
}

// By name, the library is the one beside the program, found through the
// program's run path whichever object the dynamic linker takes for the caller.
TEST_F(Binding, ByNameTheLibraryBesideTheProgramIsBound)
{
    ASSERT_TRUE(LoadAviLibrary()) << dlerror();
    Dl_info where{};
    // dladdr turns the address of the bound function back into the file it came from.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(AVIFileOpenA), &where), 0);
    EXPECT_EQ(fs::canonical(where.dli_fname).parent_path(), fs::canonical("/proc/self/exe").parent_path());
}

TEST_F(Binding, InitsOnceAtLoadAndExitsBeforeUnload)
{
    AviLibraryName = fake("full");
    ASSERT_TRUE(LoadAviLibrary());
    EXPECT_TRUE(AviLibraryLoaded);
    EXPECT_EQ(counter(AviLibraryName, "fake_init_count"), 1);
    EXPECT_EQ(counter(AviLibraryName, "fake_exit_count"), 0);
    EXPECT_NE(AVIStreamWrite, nullptr);
    UnloadAviLibrary();
    // Holds only when the last reference is gone, which is why counter() must release the handles
    // it takes.
    EXPECT_FALSE(stillLoaded(AviLibraryName));
}

TEST_F(Binding, WithoutInitTheBindingFailsAndStaysLoaded)
{
    AviLibraryName = fake("noinit");
    EXPECT_FALSE(LoadAviLibrary());
    EXPECT_FALSE(AviLibraryLoaded);
    EXPECT_EQ(AVIFileInit, nullptr);
    EXPECT_NE(AVIFileOpenA, nullptr);  // the look-up went on
    UnloadAviLibrary();
    // A 0 here, not -1, shows two things: the library is still mapped, and its exit was not called
    // after a load that never ran init.
    EXPECT_EQ(counter(AviLibraryName, "fake_exit_count"), 0);
    EXPECT_TRUE(stillLoaded(AviLibraryName));
}

TEST_F(Binding, TheFiveUnusedEntryPointsAreNotNeeded)
{
    AviLibraryName = fake("nounused");
    EXPECT_TRUE(LoadAviLibrary());
    EXPECT_TRUE(AviLibraryLoaded);
    EXPECT_EQ(AVIFileInfo, nullptr);
    EXPECT_EQ(AVIStreamWrite, nullptr);
    EXPECT_NE(AVIStreamGetFrame, nullptr);
}

}  // namespace
