#pragma once

#include <string>

namespace avi2orv {

class ImageView;

// Loads the picture of a ".bmp" or ".jpg" file into view (a JPEG decoded by the
// view's JPEG options), then repaints the view at once. A missing file, or one
// that is not a valid picture of its kind, leaves the view empty; a file that
// exists but cannot be read throws OsError.
void LoadImageFile(ImageView& view, const std::string& path);

}  // namespace avi2orv
