#pragma once

// libjpeg reports a fatal error by calling error_exit, which must not return.
// An exception thrown there would unwind through the library's C frames, so the
// error jumps back to a setjmp in the calling function, which then throws:
//
//     JpegErrorTrap trap;
//     cinfo.err = trap.install();
//     if (setjmp(trap.jump)) { ...destroy cinfo...; throw JpegError(trap.code); }
//
// Between the setjmp and the end of the library calls, the function keeps no
// local object with a destructor of its own, and changes no local it reads after
// the jump.

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

namespace avi2orv {

struct JpegErrorTrap {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
    int code = 0;

    jpeg_error_mgr* install()
    {
        jpeg_std_error(&manager);
        manager.error_exit = &JpegErrorTrap::exitByJump;
        // Warnings and traces would go to stderr; the program prints nothing unasked.
        manager.output_message = [](j_common_ptr) {};
        return &manager;
    }

private:
    [[noreturn]] static void exitByJump(j_common_ptr cinfo)
    {
        // manager is the first member, so the library's pointer is the trap's.
        auto* trap = reinterpret_cast<JpegErrorTrap*>(cinfo->err);
        trap->code = cinfo->err->msg_code;
        std::longjmp(trap->jump, 1);
    }
};

static_assert(offsetof(JpegErrorTrap, manager) == 0);

}  // namespace avi2orv
