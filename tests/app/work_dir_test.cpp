/*
 * Checks how the program picks, makes and removes its private working folder. WorkDirParents lists
 * the places to try from the environment, MakePrivateFolder takes the first that works, and
 * MakeWorkDir keeps one such folder for the whole process until RemoveWorkDir deletes it. Because
 * that folder is shared by the process, a test that needs a new one has to remove the old one
 * first.
 */
#include "app/work_dir.h"

#include "platform/errors/errors.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::TempDir;

TEST(WorkDirParents, AreTheRuntimeFolderThenTheTemporaryOne)
{
    // A null pointer stands for a variable that is not set, and an empty string for one set to
    // nothing; both count as absent.
    struct Case {
        const char* runtime;
        const char* tmp;
        std::vector<std::string> parents;
    };
    const Case cases[] = {
        {"/run/user/1000", nullptr, {"/run/user/1000", "/tmp"}},
        {"/run/user/1000", "/var/tmp", {"/run/user/1000", "/var/tmp"}},
        {nullptr, nullptr, {"/tmp"}},
        {"", "", {"/tmp"}},
        {"run/user", "tmp", {"/tmp"}},  // relative paths name no place of their own
    };
    for (const Case& c : cases) {
        ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
        ScopedEnv tmp("TMPDIR", c.tmp);
        EXPECT_EQ(avi2orv::WorkDirParents(), c.parents) << (c.runtime ? c.runtime : "(unset)");
    }
}

TEST(MakePrivateFolder, MakesAFreshFolderOnlyItsOwnerMayEnter)
{
    TempDir tmp;
    const std::string parent = tmp.path().string();
    // A closing slash on the parent makes no difference, and two calls for the same parent give
    // two different folders.
    const std::string a = avi2orv::MakePrivateFolder({parent}), b = avi2orv::MakePrivateFolder({parent + "/"});
    EXPECT_NE(a, b);
    for (const std::string& made : {a, b}) {
        EXPECT_EQ(fs::path(made).parent_path(), tmp.path());
        EXPECT_THAT(fs::path(made).filename().string(), testing::StartsWith("avi2orv-"));
        EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all);
    }
}

TEST(MakePrivateFolder, GoesOnToTheNextPlaceAndSaysWhyWhenNoneWill)
{
    TempDir tmp;
    // The first path does not exist and the second is an ordinary file, so neither can hold a
    // folder, each for a different reason.
    const std::string missing = tmp.file("missing"), file = tmp.file("file");
    std::ofstream(file) << "x";
    EXPECT_EQ(fs::path(avi2orv::MakePrivateFolder({missing, tmp.path().string()})).parent_path(), tmp.path());
    try {
        avi2orv::MakePrivateFolder({missing, file});
        ADD_FAILURE() << "no error";
    } catch (const avi2orv::OsError& e) {
        // When every place fails, the message names the last one tried and its reason: "Not a
        // directory" belongs to file, not to missing.
        EXPECT_EQ(std::string(e.what()), "Cannot create a working folder in " + file + ": Not a directory");
    }
}

TEST(WorkDir, IsMadeOnceUnderTheRuntimeFolderAndRemovedWithItsFilesOnly)
{
    avi2orv::RemoveWorkDir();  // whatever an earlier test of this process made
    TempDir runtime, outside;
    // Set after the removal above and before the folder is made, since an existing folder would be
    // returned whatever the variable says.
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().c_str());
    const std::string dir = avi2orv::MakeWorkDir();
    EXPECT_EQ(fs::path(dir).parent_path(), runtime.path());
    EXPECT_EQ(avi2orv::MakeWorkDir(), dir);

    const std::string kept = outside.file("kept.jpg");
    std::ofstream(kept) << "kept";
    // Links to a file and to a folder outside: the removal has to delete the links themselves and
    // never go through them.
    fs::create_symlink(kept, dir + "/swap.jpg");
    fs::create_symlink(outside.path(), dir + "/link");
    std::ofstream(dir + "/swap_0.bmp") << "BM";
    fs::create_directory(dir + "/empty");
    avi2orv::RemoveWorkDir();
    // symlink_status does not follow links, so a leftover of any kind under the name would be
    // noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir)));
    EXPECT_TRUE(fs::exists(kept));
    // The outside folder must still hold exactly its one file, which shows that nothing was
    // removed or added through the link.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), fs::directory_iterator()), 1);

    avi2orv::RemoveWorkDir();  // nothing left to remove
    const std::string next = avi2orv::MakeWorkDir();
    EXPECT_NE(next, dir);
    EXPECT_TRUE(fs::is_directory(next));
    // Removed while its parent still exists, so that a later test in this process is not handed a
    // path inside a deleted folder.
    avi2orv::RemoveWorkDir();
}

}  // namespace
