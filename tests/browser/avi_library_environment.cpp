// The program binds the AVI library once before any window exists and releases
// it last; the frame browser's tests do the same around all their cases.
#include "avi/video.h"
#include "tests/support/avi_library.h"

#include <gtest/gtest.h>

namespace {

class AviLibrary : public testing::Environment {
public:
    void SetUp() override { testing_support::bindAviLibraryOrExit(); }
    void TearDown() override { UnloadAviLibrary(); }
};

[[maybe_unused]] testing::Environment* const environment = testing::AddGlobalTestEnvironment(new AviLibrary);

}  // namespace
