#pragma once

#include <string>

namespace avi2orv {

class ImageView;

// Writes the view's picture as a baseline JPEG file at the view's
// JPEGCompressionQuality, replacing any file of that name in one step (see
// still_file.h). Throws ConvertError when the view holds no picture,
// FileCreateError with the system's reason, and JpegError; after any of them
// the file under that name is as it was.
void SaveAsJPEG(const ImageView& view, const std::string& path);

}  // namespace avi2orv
