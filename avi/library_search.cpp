/*
 * Asks the dynamic linker for the program's own search folders and tries a library name in each
 * before falling back to plain dlopen.
 */
#include "avi/library_search.h"

#include <cstddef>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

std::vector<std::string> ProgramLibraryFolders()
{
    std::vector<std::string> folders;
    void* program = dlopen(nullptr, RTLD_LAZY);
    if (!program) return folders;
    // The first query only gives the size needed for the folder list; the second fills a buffer of
    // that size, whose header must already hold it.
    Dl_serinfo size;
    if (dlinfo(program, RTLD_DI_SERINFOSIZE, &size) == 0) {
        // The answer ends in an array of its own length; max_align_t keeps it aligned.
        std::vector<std::max_align_t> buffer(size.dls_size / sizeof(std::max_align_t) + 1);
        auto* info = reinterpret_cast<Dl_serinfo*>(buffer.data());
        *info = size;
        if (dlinfo(program, RTLD_DI_SERINFO, info) == 0)
            for (unsigned i = 0; i < info->dls_cnt; ++i) folders.emplace_back(info->dls_serpath[i].dls_name);
    }
    dlclose(program);
    return folders;
}

void* OpenProgramLibrary(const std::string& name, int mode)
{
    if (name.find('/') == std::string::npos) {
        for (const std::string& folder : ProgramLibraryFolders()) {
            const std::string path = folder + "/" + name;
            // Missing files are passed over; one that exists but fails to load does not end the
            // search either.
            if (access(path.c_str(), F_OK) != 0) continue;
            if (void* handle = dlopen(path.c_str(), mode)) return handle;
        }
    }
    return dlopen(name.c_str(), mode);
}
