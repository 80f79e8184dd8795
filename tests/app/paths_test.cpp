/*
 * Checks the path helpers on strings alone; the folders named in the tables need not exist.
 * WithTrailingBackslash edits its argument in place and asks for the process's current folder when
 * the path is empty, while HomeExpanded depends on HOME, so the tests set those two process-wide
 * states for one loop pass at a time.
 */
#include "app/paths.h"

#include "tests/browser/test_form.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

using testing_support::CurrentFolder;

namespace {

TEST(WithTrailingBackslash, AppendsTheSeparatorOnlyWhereItIsMissing)
{
    const std::pair<QString, QString> cases[] = {
        {"/clips", "/clips/"}, {"/clips/", "/clips/"}, {"/", "/"}, {"clips", "clips/"}};
    for (const auto& [given, expected] : cases) {
        QString path = given;
        WithTrailingBackslash(path);
        EXPECT_EQ(path, expected) << given.toStdString();
    }
}

TEST(WithTrailingBackslash, TurnsAnEmptyPathIntoTheCurrentFolder)
{
    testing_support::TempDir tmp;
    // The system reports the current folder with links resolved, so a temporary folder reached
    // through a link would compare unequal without canonical.
    const QString folder = QString::fromStdString(std::filesystem::canonical(tmp.path()).string());
    for (const QString& current : {folder, QString("/")}) {
        CurrentFolder here(current);
        QString path;
        WithTrailingBackslash(path);
        // The root already ends in a separator and must not become "//".
        EXPECT_EQ(path, current == "/" ? "/" : current + "/");
    }
}

TEST(FileNamePart, IsTheTextAfterTheLastSeparator)
{
    EXPECT_EQ(FileNamePart("/clips/clip.avi"), "clip.avi");
    EXPECT_EQ(FileNamePart("clip.avi"), "clip.avi");
    EXPECT_EQ(FileNamePart("/clips/"), "");
    EXPECT_EQ(FileNamePart(""), "");
}

TEST(HomeExpanded, TakesALeadingTildeSlashForTheHomeFolder)
{
    const std::pair<QString, QString> cases[] = {
        {"~/clips", "/home/u/clips"}, {"~/", "/home/u/"}, {"~", "~"}, {"~u/clips", "~u/clips"},
        {"/clips/~/x", "/clips/~/x"}, {"clips", "clips"}, {"", ""}};
    // HOME with a closing slash must not double it: "~/clips" gives "/home/u/clips" both times.
    for (const char* home : {"/home/u", "/home/u/"}) {
        testing_support::ScopedEnv env("HOME", home);
        for (const auto& [given, expected] : cases)
            EXPECT_EQ(HomeExpanded(given), expected) << given.toStdString() << " with HOME " << home;
    }
}

}  // namespace
