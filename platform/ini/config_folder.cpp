/*
 * Works out the path of the settings file from the environment, falling back to the user database
 * for the home folder; nothing is created on disk.
 */
#include "platform/ini/ini_file.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace avi2orv {

namespace {

std::filesystem::path homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir && *user->pw_dir)
        return user->pw_dir;
    return "/";
}

}  // namespace

// The freedesktop.org rule that Qt's GenericConfigLocation follows.
std::filesystem::path userConfigFolder()
{
    // A relative value is ignored: "conf" leads to .config in the home folder.
    if (const char* configHome = std::getenv("XDG_CONFIG_HOME"); configHome && *configHome == '/')
        return configHome;
    return homeFolder() / ".config";
}

std::filesystem::path settingsFilePath()
{
    return userConfigFolder() / "avi2orv.ini";
}

}  // namespace avi2orv
